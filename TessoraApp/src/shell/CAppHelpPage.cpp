/*
 * Builds two HTML texts from the direct children of the application feature: the help page and the
 * scripting reference. Write hands a page builder to WriteHelpPage, which supplies the image
 * folder that GetAppHelpHtml passes on to each child. The scripting reference is returned as a
 * string and takes no part in Write.
 */
#include "shell/CAppHelpPage.h"

#include <sstream>
#include <vector>

#include "feature/CAppHost.h"
#include "feature/CFeature.h"

std::string CAppHelpPage::GetAppHelpHtml(CFeature& app, const std::string& imageFolder) {
  std::ostringstream html;
  html << "<div class=\"header\">\n"
       << "<h1> TESSORA HELP</h1>\n"
       << "<p> Tessora is an application that help you doing UVs.</p>\n"
       << "</div>\n";
  for (CFeature* child : app.GetChildrenInRegistrationOrder()) {
    html << "<div class=\"feature\">" << child->GetHelpHtml(imageFolder) << "\n</div>";
  }
  return html.str();
}

void CAppHelpPage::Write(CAppHost& host) {
  // The style sheet beside the page is the user's own; without one the page
  // shows unstyled.
  WriteHelpPage(host, std::string("TessoraHelp.") + "htm", [&host](const std::string& folder) {
    return "<head>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">\n</head>\n"
           "<div id=\"container\">\n" +
           GetAppHelpHtml(host.GetAppFeature(), folder) + "</div>\n";
  });
}

std::string CAppHelpPage::GetScriptingReferenceHtml(const CFeature& app) {
  std::vector<const CFeature*> commands;
  for (const CFeature* child : app.GetChildrenInRegistrationOrder()) {
    // Gathering the commands once lets the table and the reference blocks below run over the same
    // list, so each link has its anchor. With no commands both loops write nothing and the
    // headings stay.
    if (child->m_type == CFeature::TYPE_SCRIPT_COMMAND) commands.push_back(child);
  }
  // Size and margins are the parts that differ between headings: "14px" with "4px 0px 2px 0px"
  // gives a rule that begins with that margin and ends with "font-size: 14px;".
  const auto headingStyle = [](const char* size, const char* margins) {
    return std::string("margin: ") + margins +
           "; font-family: Verdana, Arial, Helvetica, sans-serif; font-weight: bold; color: "
           "black; font-size: " +
           size + ";";
  };
  std::ostringstream html;
  html << "<!DOCTYPE html>\n"
       << "<html>\n"
       << "<body>\n"
       << "<head>\n<style>\n"
       << "body { background-color: #CCCCCC; font-family: Courier, Verdana, Arial, Helvetica, "
          "sans-serif; font-size: 12px; color: #222222; text-decoration: none; }\n"
       << "h3 { " << headingStyle("24px", "15px 0px 5px 0px") << " }\n"
       << "h4 { " << headingStyle("21px", "15px 0px 5px 0px") << " }\n"
       << "h5 { " << headingStyle("18px", "15px 0px 5px 0px") << " }\n"
       << "h6 { " << headingStyle("14px", "4px 0px 2px 0px") << " }\n"
       << "</style>\n"
       << "</head>\n"
       << "<h3>Tessora Scripting API</h3> \n"
       << "<p> Disclaimer: The scripting API is still under construction. Most of the commands "
          "listed here are subject to change in the next release. </p> \n"
       << "<h4>Command scripting name list: </h4> \n";
  html << "<table>\n";
  for (const CFeature* command : commands) {
    // Copied into a string because utf8_str may return a temporary buffer, which would be gone
    // after this statement.
    const std::string name(command->m_scriptingName.utf8_str());
    html << "<tr><td><a href=\"#" << name << "\">" << name << "</a></td><td>"
         << command->m_help.utf8_str() << "</td></tr>\n";
  }
  html << "</table>\n"
       << "<h4>Command list </h4> \n";
  for (const CFeature* command : commands) {
    // The anchor must spell the name exactly as the table's link does after its "#".
    html << "<a name=\"" << command->m_scriptingName.utf8_str() << "\"></a>\n"
         << command->GetScriptingHelpHtml().utf8_str() << "\n";
  }
  html << "</body>\n"
       << "</html>\n";
  return html.str();
}
