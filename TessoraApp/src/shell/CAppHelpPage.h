#pragma once

#include <string>

class CAppHost;
class CFeature;

// The help page of the whole application: every command and panel the
// application registered, in registration order, with its help, written as
// "TessoraHelp.htm" into the settings folder and opened in the browser.
//
// GUI thread only.
class CAppHelpPage {
 public:
  // The page body: a header, then one "feature" block per direct child of
  // app, each with the child's own help block (icons saved into imageFolder).
  static std::string GetAppHelpHtml(CFeature& app, const std::string& imageFolder);
  // Makes the settings folder when missing, writes the page and opens it.
  // An unwritable file shows the host's help-file error box and nothing else.
  static void Write(CAppHost& host);
};
