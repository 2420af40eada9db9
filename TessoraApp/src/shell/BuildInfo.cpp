/*
 * Turns build settings and the compiler's date and time macros into the strings the program
 * reports. A setting the build does not define falls back to a default here. The functions share
 * no state and make a new string on each call.
 */
#include "shell/BuildInfo.h"

#ifndef TESSORA_VERSION_FIELDS
#define TESSORA_VERSION_FIELDS "0.1.0"
#endif
#ifndef TESSORA_SOURCE_REVISION
#define TESSORA_SOURCE_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef TESSORA_SOURCE_BRANCH
#define TESSORA_SOURCE_BRANCH "unknown"
#endif
#ifndef TESSORA_SUPPORT_ADDRESS
#define TESSORA_SUPPORT_ADDRESS "support@tessora.invalid"
#endif
#ifndef TESSORA_FORUM_ADDRESS
#define TESSORA_FORUM_ADDRESS "https://tessora.invalid/forum"
#endif
#ifndef TESSORA_DOWNLOAD_ADDRESS
#define TESSORA_DOWNLOAD_ADDRESS "https://tessora.invalid/download"
#endif
#ifndef TESSORA_HOWTO_VIDEOS_ADDRESS
#define TESSORA_HOWTO_VIDEOS_ADDRESS "https://tessora.invalid/videos/howto"
#endif
#ifndef TESSORA_TUTORIAL_VIDEOS_ADDRESS
#define TESSORA_TUTORIAL_VIDEOS_ADDRESS "https://tessora.invalid/videos/tutorials"
#endif

std::string GetBuildVersionText() {
  return std::string(TESSORA_VERSION_FIELDS) + ".g" +
         std::string(TESSORA_SOURCE_REVISION).substr(0, 7);
}

std::string GetBuildDate() {
  // The compiler pads a one-digit day with a blank ("Dec  8 2026").
  std::string date = __DATE__;
  // Index 4 is the day's first character: the blank in "Dec  8 2026" goes, while "Dec 18 2026" has
  // a 1 there and stays whole.
  if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
  return date;
}

// The time this source was compiled, so it stays old while a build reuses the object file.
std::string GetBuildTime() { return __TIME__; }

std::string GetBuildSourceRevision() { return TESSORA_SOURCE_REVISION; }

std::string GetSupportAddress() { return TESSORA_SUPPORT_ADDRESS; }

std::string GetForumAddress() { return TESSORA_FORUM_ADDRESS; }
std::string GetDownloadAddress() { return TESSORA_DOWNLOAD_ADDRESS; }
std::string GetHowToVideosAddress() { return TESSORA_HOWTO_VIDEOS_ADDRESS; }
std::string GetTutorialVideosAddress() { return TESSORA_TUTORIAL_VIDEOS_ADDRESS; }

std::string GetBuildRelease() {
  // The first two version fields: "0.1" of "0.1.0".
  const std::string fields = TESSORA_VERSION_FIELDS;
  const std::size_t first = fields.find('.');
  // In "0.1.0" the dots are at 1 and 3, so three characters remain. With fewer than two dots this
  // is npos and substr keeps the whole text.
  const std::size_t second = first == std::string::npos ? first : fields.find('.', first + 1);
  return fields.substr(0, second);
}

std::string GetBuildBranch() { return TESSORA_SOURCE_BRANCH; }
