// Settings of an installation: the path settings (with the installation's
// defaults, each overridable in [paths] of the installation file), the
// five server settings (in [server]) and the limits of a table text (in
// [limits]).
//
// The installation file is "C:\ZQ\PRG\ZQ.INI", an INI file whose keys are
// the settings' own names. It holds the SFTP password, so it is refused as
// a whole when group or others can read (or write) it, when it is not owned
// by the user running the program, or when its folder (PRG) can be written
// by group or others (anyone could put another file in its place):
// load_settings() then logs a line saying so and returns the defaults with
// no server settings, and `refusal` says why. A
// missing file means defaults and no server settings; so does a malformed
// line (logged with its number). Values stand as written after "=" with
// surrounding spaces removed; an empty value counts as a missing setting; a
// value cannot hold " ;" (the start of a comment). Unknown keys are logged
// (without their values) and ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zq {

inline constexpr const char* kInstallationFile = "C:\\ZQ\\PRG\\ZQ.INI";

struct PathSettings {
  std::string install_folder = "C:\\ZQ";
  std::vector<std::string> work_folders = {"C:\\ZQ\\TMP", "C:\\ZQ\\TX", "C:\\ZQ\\RX", "C:\\ZQ\\AT",
                                           "C:\\ZQ\\DTA"};
  std::string prg_folder = "C:\\ZQ\\PRG\\";  // logs live here
  std::string terminal_screen_set = "C:\\ZQ\\PRG\\ZQAUT";
  std::string terminal_settings_file = "C:\\ZQ\\PRG\\ZQAUT.DTA";
  std::string state_file = "C:\\ZQ\\PRG\\SFTP.DTA";
  std::string transfer_library = "C:\\ZQ\\PRG\\ZQXFR.DLL";
  std::string extension_module_path = "C:\\ZQ\\PRG\\ZQAUT0.DLL";
  std::string work_file_path = "C:\\ZQ\\TMP\\ZQAUT.DTA";
  std::string tables_folder = "C:\\ZQ\\DTA\\";
  std::string outbox_folder = "C:\\ZQ\\TX\\";
  std::string inbox_folder = "C:\\ZQ\\RX\\";
  std::string download_folder = "C:\\ZQ\\AT\\";
  std::string receipts_folder = "C:\\ZQ\\REC\\";  // receipts the desk saves
  std::string script_file = "C:\\ZQ\\PRG\\SFTP.TXT";
  std::string client_program = "C:\\ZQ\\PRG\\ZQXCL.EXE";
  std::string stamp_file = "C:\\ZQ\\PRG\\SFTP.INI";
  std::string screen_set_name = "C:\\ZQ\\PRG\\ZQXFR";
  // The program that turns the report's HTML page into PDF (a headless
  // chromium); empty: "chromium" found on PATH.
  std::string pdf_program;
};

struct ServerSettings {
  std::optional<std::string> sftp_server_address;
  std::optional<std::string> sftp_user_name;
  std::optional<std::string> sftp_password;
  std::optional<std::string> sftp_host_key;
  std::optional<std::string> remote_home_folder;
};

// The most that one table text may hold, in bytes; a larger text is
// refused before it is imported. Far above any real table: they bound what
// a text can cost in memory and disk while its keyed file is built.
struct TextLimits {
  std::uint64_t cad_text_limit = std::uint64_t{1} << 30;  // beneficiaries: 1 GiB
  std::uint64_t amb_text_limit = std::uint64_t{64} << 20;  // 64 MiB
  std::uint64_t tus_text_limit = std::uint64_t{64} << 20;
  std::uint64_t txa_text_limit = std::uint64_t{64} << 20;
};

// Why the installation file was not used.
enum class SettingsRefusal {
  none,             // read
  missing,          // no such file
  unreadable,       // cannot be opened or read, or not a regular file
  open_to_others,   // group or others may read or write it
  foreign_owner,    // not owned by the user running the program
  folder_writable,  // its folder may be written by group or others
  malformed,        // a line that is not INI
};

struct Settings {
  PathSettings paths;
  ServerSettings server;
  TextLimits limits;
  // Empty when the file was read; otherwise why it was not (missing,
  // readable by others, malformed at line N).
  std::string problem;
  SettingsRefusal refusal = SettingsRefusal::none;
};

// The refusals a person must hear of (the file exists but is not used), in
// Portuguese for the screen's message; empty for none and missing.
std::string refusal_message(SettingsRefusal refusal);

// Reads the installation file (drive mapping applied). Never throws.
// `work_folders` may be overridden as one comma-separated value.
Settings load_settings(const std::string& installation_file = kInstallationFile);

}  // namespace zq
