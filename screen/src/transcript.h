// The script front-end's transcript: one JSON object per procedure run,
// in JSON Lines, appended to the file that ZQ_SCREEN_LOG names. Keys:
// "set" (the set's base name), "procedure", then the fields the procedure
// shows or returns under their data_block names, as UTF-8 with trailing
// spaces removed; "grid" and "result_list" are lists of the filled
// entries' lines (as many as grid_count / result_count say).
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "procedures.h"
#include "set_definition.h"

namespace zq::screen {

// The transcript object of one procedure run (after it ran, so a prompt's
// returned fields are in `data`).
nlohmann::ordered_json transcript_entry(const SetDefinition& set, Procedure procedure,
                                        const char* data);

class Transcript {
 public:
  // An empty path writes nothing.
  explicit Transcript(const std::string& host_path);
  bool ok() const { return path_.empty() || out_.is_open(); }
  void write(const nlohmann::ordered_json& entry);

 private:
  std::string path_;
  std::ofstream out_;
};

}  // namespace zq::screen
