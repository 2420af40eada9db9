/*
 * Checks the help page that CAppHelpPage::Write builds from a host's commands: its fixed opening
 * and closing markup, the order of its entries, and what the host is asked to do afterwards. A
 * recording host stands in for the application and keeps the launches and messages, so the tests
 * can see that a written page is opened, while a failed write shows an error instead. Each test
 * registers the same three commands and uses a folder named after the process id.
 */
#include "shell/CAppHelpPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "support/gui.h"
#include "support/recordinghost.h"

using NTZRAppTest::CRecordingHost;

namespace {

class AppHelpPageTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!NTZRAppTest::EnsureGui()) GTEST_SKIP() << "no display";
    folder = std::filesystem::temp_directory_path() /
             ("tessora-help-" + std::to_string(::getpid())) / "settings";
    // The trailing slash is needed because file names are appended to userDir directly, as the
    // expected paths below do.
    host.userDir = folder.string() + "/";
    // Ids out of order, so neither id nor hash order is registration order.
    for (const auto& [id, name] :
         {std::pair{500, "TZRID_CMD_ZETA"}, {3, "TZRID_CMD_ALPHA"}, {77, "TZRID_CMD_MIDDLE"}}) {
      host.AddCommand(id, name).m_longName = name;
    }
  }
  // The parent is removed because `folder` is the "settings" folder inside the one named after the
  // process.
  void TearDown() override { std::filesystem::remove_all(folder.parent_path()); }

  std::string ReadPage() const {
    std::ifstream file(folder / "TessoraHelp.htm");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  CRecordingHost host;
  std::filesystem::path folder;
};

}  // namespace

TEST_F(AppHelpPageTest, PageListsChildrenInRegistrationOrder) {
  CAppHelpPage::Write(host);
  const std::string page = ReadPage();
  // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
  // prefix.
  EXPECT_EQ(page.rfind("<head>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\">\n"
                       "</head>\n<div id=\"container\">\n<div class=\"header\">\n",
                       0),
            0u)
      << page.substr(0, 200);
  EXPECT_NE(page.find("<h1> TESSORA HELP</h1>"), std::string::npos);
  const size_t zeta = page.find("TZRID_CMD_ZETA");
  const size_t alpha = page.find("TZRID_CMD_ALPHA");
  const size_t middle = page.find("TZRID_CMD_MIDDLE");
  ASSERT_NE(zeta, std::string::npos);
  EXPECT_LT(zeta, alpha);
  EXPECT_LT(alpha, middle);
  EXPECT_EQ(page.substr(page.size() - 7), "</div>\n");
  EXPECT_EQ(host.launches, std::vector<std::string>{host.userDir + "TessoraHelp.htm"});
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(AppHelpPageTest, ReplacedChildKeepsItsPlace) {
  // Id 3 was registered second. Registering it again must swap the command in place, giving 500,
  // 3, 77 and not 500, 77, 3.
  host.AddCommand(3, "TZRID_CMD_ALPHA_AGAIN").m_longName = "TZRID_CMD_ALPHA_AGAIN";
  std::vector<int> ids;
  for (CFeature* child : host.root->GetChildrenInRegistrationOrder()) ids.push_back(child->m_id);
  EXPECT_EQ(ids, (std::vector<int>{500, 3, 77}));
  EXPECT_EQ(host.root->GetChildrenInRegistrationOrder()[1]->m_idName, "TZRID_CMD_ALPHA_AGAIN");
}

TEST_F(AppHelpPageTest, UnwritableFileShowsTheErrorBoxAndOpensNothing) {
  // A folder in the file's place cannot be opened for writing, even by root.
  std::filesystem::create_directories(folder / "TessoraHelp.htm");
  CAppHelpPage::Write(host);
  const std::string path = host.userDir + "TessoraHelp.htm";
  NTZRAppTest::ExpectOnlyHelpFileError(host, path);
}
