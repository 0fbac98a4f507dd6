// The one way tests make scratch folders: a fresh, empty folder below the temporary folder
// ($TMPDIR, else /tmp), removed with everything in it when the object goes away. With
// VEK_KEEP_TEST_FILES set in the environment it is left in place for a look after the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace vektest {

class ScratchDir {
  public:
    // tag starts the folder's name, so a folder left behind tells which test made it.
    explicit ScratchDir(const std::string& tag = "vek-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder like " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!std::getenv("VEK_KEEP_TEST_FILES"))
            std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

} // namespace vektest
