// The help page a feature writes to the settings folder and opens.
#include "feature/CFeature.h"

#include <sstream>

#include "feature/CAppHost.h"
#include "value/ntools.h"

namespace {

const char* const kStyleSheet =
    "body {\n"
    "\tbackground-color: rgb(40,40,40);\n"
    "}\n"
    "\n"
    "h1,h2,h3,p {\n"
    "\tfont-family: 'Roboto', sans-serif;\n"
    "\tcolor: rgb(150,150,150);\n"
    "}\n"
    "\n"
    "h2 {\n"
    "\tfont-size: 1em;\n"
    "}\n"
    "\n"
    "h3 {\n"
    "\tfont-size: 0.75em;\n"
    "}\n"
    "\n"
    "#container {\n"
    "\tmargin: 0px;\n"
    "}\n"
    "\n"
    ".feature {\n"
    "\tborder-color: rgb(10,10,10);\n"
    "\tmargin: 10px 10px;\n"
    "\tpadding: 10px;\n"
    "\tbackground-color: rgb(50,50,50);\n"
    "}\n"
    "\n"
    ".subFeatures {\n"
    "\tdisplay: flex;\n"
    "\tflex-flow: row wrap;\n"
    "\tjustify-content: space-between;\n"
    "\tborder-color: rgb(10,10,10);\n"
    "}\n"
    "\n"
    ".subFeature {\n"
    "\tflex: 1 0 20em;\n"
    "\tmargin: 10px;\n"
    "\tpadding: 10px;\n"
    "\tbackground-color: rgb(50,50,50);\n"
    "}\n"
    "\n";

std::string WithHtmlBreaks(const wxString& text) {
  // The text is turned into UTF-8 first, then each newline into a tag: "a\nb" becomes "a<br>b",
  // since HTML would show a bare newline as a space.
  std::string html(text.utf8_str());
  NTZR::ReplaceAll(html, "\n", "<br>");
  return html;
}

}  // namespace

void CFeature::ShowHelp() {
  // The page is built in a callback because its text needs the folder: GetHelpHtml saves the icons
  // there, and their tags name them without a path.
  WriteHelpPage(
      GetAppHost(), std::string("TessoraHelpTmp.") + "htm", [this](const std::string& folder) {
        return "<head>\n<style>" + std::string(kStyleSheet) + "</style></head>\n" +
               "<body>\n<div id=\"container\">\n" + GetHelpHtml(folder) + "</div>\n</body>\n";
      });
}

// Writes the feature's own block and then one box for each direct child; grandchildren do not
// appear. Children show their shortcut after the help text, the feature itself does not.
std::string CFeature::GetHelpHtml(const std::string& imageFolder) {
  std::ostringstream html;
  html << "<div class=\"feature\">    \n"
       << "<h1>" << WithHtmlBreaks(m_longName) << "</h1>"
       << "<p>" << WithHtmlBreaks(m_help) << "</p>\n"
       << GetHelpImageHtml(imageFolder) << "</div>    \n";
  html << "<div class=\"subFeatures\">    \n";
  for (const auto& [id, child] : m_children) {
    html << "<div class=\"subFeature\">    \n";
    // Called once and kept, because for a widget with an icon the call also writes the picture
    // file.
    const std::string image = child->GetHelpImageHtml(imageFolder);
    if (!image.empty()) {
      html << image;
    } else {
      // Without a picture the kind stands in its place, for example "Real Value" for a number
      // field.
      html << "<h3>" << GetTypeName(child->m_type) << "</h3>";
    }
    html << "<h2>" << WithHtmlBreaks(child->m_longName) << "</h2>"
         << "<p>" << WithHtmlBreaks(child->GetHelpWithShortcut()) << "</p>\n"
         << "</div>    \n";
  }
  html << "</div>    \n";
  return html.str();
}
