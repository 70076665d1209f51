// A placed synthetic title image: the real guest memory window with RAM, the
// contiguous window and the NV2A registers, for the push-buffer tests.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/memory/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

// Sets (or, with null, removes) a switch in the C runtime's environment, which
// the code under test reads.
inline void gpu_setenv(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

// Captures what the code under test writes to standard output (to check
// that nothing goes there).
class StdoutCapture {
public:
    StdoutCapture()
    {
        char dir[MAX_PATH], file[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "out", 0, file);
        path_ = file;
        std::fflush(stdout);
        saved_fd_ = _dup(1);
        const int fd = _open(file, _O_WRONLY | _O_TRUNC | _O_BINARY);
        _dup2(fd, 1);
        _close(fd);
    }
    ~StdoutCapture()
    {
        std::fflush(stdout);
        _dup2(saved_fd_, 1);
        _close(saved_fd_);
        DeleteFileA(path_.c_str());
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Everything written since the capture began (or since the last take()).
    std::string take()
    {
        std::fflush(stdout);
        std::string all;
        if (FILE* f = std::fopen(path_.c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                all.append(buf, n);
            std::fclose(f);
        }
        std::string fresh = taken_ < all.size() ? all.substr(taken_) : std::string();
        taken_ = all.size();
        return fresh;
    }

private:
    int saved_fd_ = -1;
    std::string path_;
    size_t taken_ = 0;
};

class PlacedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        gpu_setenv("RECOMP_NO_KERNEL_LOG", "1");
        image_ = xbe_build(xbe_spec_small());
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        const std::string log = err.take();
        ASSERT_EQ(placed_, 1) << log;
        ASSERT_NE(log.find("Contiguous window: "), std::string::npos) << log;
        guest_base = guest_memory_base();
    }
    void TearDown() override
    {
        if (placed_)
            xbox_MemoryLayoutShutdown();
        gpu_setenv("RECOMP_NO_KERNEL_LOG", nullptr);
    }

    std::vector<uint8_t> image_;
    int placed_ = 0;
};

// Writes push-buffer command words at a guest address in the contiguous
// window; physical offsets are what PUT, jumps and calls carry.
struct PbWriter {
    guest_addr at;
    uint32_t phys() const { return at & 0x0FFFFFFF; }
    void word(uint32_t w)
    {
        guest_st32(at, w);
        at += 4;
    }
    void method(uint32_t sub, uint32_t m, std::initializer_list<uint32_t> params, bool non_increasing = false)
    {
        word((non_increasing ? 0x40000000u : 0u) | ((uint32_t)params.size() << 18) | (sub << 13) | m);
        for (uint32_t p : params)
            word(p);
    }
    void jump(uint32_t phys_target) { word(phys_target | 1); }
    void call(uint32_t phys_target) { word(phys_target | 2); }
    void ret() { word(0x00020000); }
};
