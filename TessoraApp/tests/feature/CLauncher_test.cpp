/*
 * Starts touch through CLauncher::Spawn with a file name full of shell syntax and checks that the
 * name arrives as one literal argument. A missing program and an empty argument list must both
 * give -1 instead of a process id.
 */
#include "feature/CLauncher.h"

#include <sys/wait.h>

#include <filesystem>

#include <gtest/gtest.h>

TEST(CLauncher, ArgumentsReachTheProgramUnreadByAShell) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tessora-launch";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Read by a shell, this name would run a second command and make "pwned".
  const std::filesystem::path odd = folder / "a b; touch pwned $(touch pwned2)";
  const pid_t child = CLauncher::Spawn({"touch", odd.string()});
  ASSERT_GT(child, 0);
  int status = 0;
  // Wait for touch to exit before looking for its file, since Spawn returns while the child may
  // still be running.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned2"));
  EXPECT_EQ(CLauncher::Spawn({"tessora-no-such-program"}), -1);
  EXPECT_EQ(CLauncher::Spawn({}), -1);
  std::filesystem::remove_all(folder);
}
