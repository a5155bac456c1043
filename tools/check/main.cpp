// harvane-check [--status] [--plan N] [SERVER_DIR]: checks a server folder's Harvane.ini, data
// folder and version folders before the server starts, and tells a running server's next
// plays. Exit status: 0 all well, 1 warnings only, 2 errors (or a command line that cannot be
// followed).
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "check/file_system.h"
#include "check/folder_path.h"
#include "check/report.h"
#include "check/server_check.h"
#include "check/server_status.h"
#include "check/settings_reader.h"

namespace {

constexpr int kMostPlays = 1000;
// The project's one version, handed down by the build (the version resource carries the same).
constexpr char kRelease[] = HARVANE_RELEASE;

const char kUsage[] =
    "Usage: harvane-check [--status] [--plan N] [SERVER_DIR]\n"
    "Checks the server folder SERVER_DIR (default: the current folder) for the Harvane plug-in:\n"
    "Harvane.ini, the data folder and the level file of every configured map version.\n"
    "  --status   also tell, per configured map, which version's level file data holds now:\n"
    "             the one its next play loads (reads only; a running server is not hindered)\n"
    "  --plan N   also list, per configured map, the versions its next N plays load (1 to 1000),\n"
    "             from a server start, or with --status from the version data holds now\n"
    "  --version  show the release\n"
    "  --help, -h, /?  show this text\n"
    "SERVER_DIR is the server's own folder: the one that holds Harvane.ini, data and the version\n"
    "folders. Run it there, or give that folder.\n"
    "Exit status: 0 all well, 1 warnings only, 2 errors.\n";

int Usage_Error(const std::string& message) {
  std::fprintf(stderr, "harvane-check: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  bool folder_given = false;
  int plays = 0;
  bool status_wanted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h" || argument == "/?") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("harvane-check %s\n", kRelease);
      return 0;
    }
    if (argument == "--status") {
      status_wanted = true;
      continue;
    }
    if (argument == "--plan" || argument.rfind("--plan=", 0) == 0) {
      std::string value;
      if (argument == "--plan") {
        if (i + 1 >= argc) return Usage_Error("--plan needs a number of plays");
        value = argv[++i];
      } else {
        value = argument.substr(7);
      }
      const auto parsed = harvane_check::Parse_Plain_Integer(value);
      if (!parsed || *parsed < 1 || *parsed > kMostPlays) {
        return Usage_Error("--plan takes a number of plays from 1 to " + std::to_string(kMostPlays) + ", not \"" + value + "\"");
      }
      plays = *parsed;
      continue;
    }
    if (argument.size() > 1 && argument[0] == '-') return Usage_Error("unknown option " + argument);
    if (folder_given) return Usage_Error("one server folder at most, not both " + folder + " and " + argument);
    folder = argument;
    folder_given = true;
  }
  if (!folder_given) folder = ".";
  const std::string access = harvane_check::Folder_For_Access(folder);
  const harvane_check::PathKind kind = harvane_check::Kind_Of(access);
  if (kind != harvane_check::PathKind::Folder) {
    const char* what = kind == harvane_check::PathKind::Missing ? "does not exist" : "is not a folder";
    std::fprintf(stderr, "harvane-check: %s %s; give the server's folder (the one that holds Harvane.ini and data)\n",
                 harvane_check::Escaped(folder).c_str(), what);
    return 2;
  }
  harvane_check::ServerReport report = harvane_check::Check_Server_Folder(access);
  if (folder_given) report.folder_written = folder;
  std::optional<harvane_check::ServerStatus> status;
  if (status_wanted) {
    status = harvane_check::Read_Server_Status(access, report);
    for (harvane_check::Finding& finding : harvane_check::Status_Findings(*status, report)) {
      report.findings.push_back(std::move(finding));
    }
  }
  std::fputs(harvane_check::Format_Report(report, plays, status ? &*status : nullptr).c_str(), stdout);
  std::fflush(stdout);
  return report.Exit_Status();
}
