// What the options do: the reading actions (--list, --export, --render,
// --check, --themes), which open the target read-only, and the writing
// ones (--import, --set), which save through the program's checked save;
// and the report of a refused save, which the program's own save shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "setup/colour_block.h"
#include "setup/options.h"
#include "setup/output.h"

namespace vrex::setup {

// Each action on what options ask for: gives the exit code.
int RunList(const Options& options);
int RunExport(const Options& options);
int RunRender(const Options& options);
int RunCheck(const Options& options);
int RunThemes(const Options& options);
int RunImport(const Options& options);

// The lines of --check, the warnings of a save: one for each element of
// entries (bit e for entry e) whose text cannot be read, in menu order, head
// before it, to out (nullptr: as messages on standard error); gives their count.
int CheckColours(std::string_view head, LineOutput* out, std::uint32_t entries);

// Writes the line of a failed save through report and after it, to out, a
// theme of the elements the session changed (those whose colour is not as
// read at start), whose first comment says how to apply it to the target:
// the session's edits outlive the refusal, and applying them keeps what
// another program saved meanwhile.
void ReportSaveFailure(const SaveResult& result, void (*report)(std::string_view line), LineOutput& out);

}  // namespace vrex::setup
