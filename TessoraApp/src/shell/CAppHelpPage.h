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
  // The scripting reference: a style block, the table of every script
  // command (direct children of kind Script Command, in registration order)
  // linking to its anchor, then each command's reference block under its
  // anchor. Each piece ends with a line break.
  static std::string GetScriptingReferenceHtml(const CFeature& app);
};
