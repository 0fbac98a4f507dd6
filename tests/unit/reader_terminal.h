// The reader's local console in a unit test: keys come from a file on standard input, the
// screen goes to a file on standard output. Make assertions only after screen() has put the
// real streams back, or the failure texts end up in the capture.
#pragma once

#include "unit/unit_support.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class Terminal {
  public:
    explicit Terminal(const std::string& keys = "") {
        std::fflush(stdout);
        saved_in_ = dup(0);
        saved_out_ = dup(1);
        char in_name[] = "/tmp/vek-keys-XXXXXX";
        int in = mkstemp(in_name);
        (void)!write(in, keys.data(), keys.size());
        lseek(in, 0, SEEK_SET);
        unlink(in_name);
        dup2(in, 0);
        close(in);
        char out_name[] = "/tmp/vek-screen-XXXXXX";
        out_ = mkstemp(out_name);
        unlink(out_name);
        dup2(out_, 1);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() {
        restore();
        close(out_);
    }

    // Puts the real streams back and returns everything written to the screen.
    std::string screen() {
        restore();
        std::string text;
        lseek(out_, 0, SEEK_SET);
        char buf[4096];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

  private:
    void restore() {
        if (saved_out_ < 0)
            return;
        dup2(saved_in_, 0);
        dup2(saved_out_, 1);
        close(saved_in_);
        close(saved_out_);
        saved_in_ = saved_out_ = -1;
    }
    int saved_in_ = -1, saved_out_ = -1, out_ = -1;
};

// A scratch folder that writes files into itself.
class TempDir {
    unit::ScratchDir scratch_{"vek-reader"};

  public:
    // Writes a file of these bytes into the folder and returns its path.
    std::string file(const std::string& name, const std::string& bytes) const {
        std::string p = path + "/" + name;
        unit::write_file(p, bytes);
        return p;
    }
    const std::string path = scratch_.str();
};
