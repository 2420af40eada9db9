#include "shell/CAppHelpPage.h"

#include <sstream>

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
