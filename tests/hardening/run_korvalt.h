// run_korvalt.h: running a korvalt binary from a test, in a folder of the test's own, through
// the tests' process runner (support/process.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace hardening {

namespace fs = std::filesystem;

using Outcome = ProcessEnd;

inline std::string read_text(const fs::path& path) { return read_text_file(path.string()); }
inline void write_bytes(const fs::path& path, const std::string& bytes) {
    write_text_file(path.string(), bytes);
}

// `binary` with `args` in `folder`; `extras` may add environment changes and a timeout. A
// program still running after the timeout is killed and reported as killed by SIGKILL.
inline Outcome run(const std::string& binary, const std::vector<std::string>& args,
                   const fs::path& folder, ProcessCommand extras = {}) {
    extras.argv = {binary};
    extras.argv.insert(extras.argv.end(), args.begin(), args.end());
    extras.folder = folder.string();
    return run_process(extras);
}

// A fresh, empty folder for one test.
inline fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::path(KORVALT_HARDENING_WORK) / name;
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder;
}

}  // namespace hardening
