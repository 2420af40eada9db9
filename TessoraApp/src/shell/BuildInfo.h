#pragma once

#include <string>

// Values fixed when the program is built, used in reports, titles and the
// start-up lines. Any thread.

// Four dot-separated fields, the last "g" followed by seven hexadecimal
// digits of the source revision ("0.1.0.g1a2b3c4").
std::string GetBuildVersionText();
// "Dec 18 2026": three-letter month, day, four-digit year, blank-separated.
std::string GetBuildDate();
// "hh:mm:ss".
std::string GetBuildTime();
// The 40 hexadecimal digits of the source revision (zeros when the build
// could not read it).
std::string GetBuildSourceRevision();
// The address the reports ask users to send their logs to; a build setting
// (TESSORA_SUPPORT_ADDRESS).
std::string GetSupportAddress();

// The maker's web pages the Help menu opens; build settings
// (TESSORA_FORUM_ADDRESS, TESSORA_DOWNLOAD_ADDRESS, TESSORA_HOWTO_VIDEOS_ADDRESS,
// TESSORA_TUTORIAL_VIDEOS_ADDRESS).
std::string GetForumAddress();
std::string GetDownloadAddress();
std::string GetHowToVideosAddress();
std::string GetTutorialVideosAddress();
// The release the about box names: the first two version fields ("0.1").
std::string GetBuildRelease();
// The source branch the build was made from ("unknown" when not read).
std::string GetBuildBranch();
