// Host-side helpers shared by the media modules: bounded text copies and
// formatting into guest buffers, reports of refused guest input, and the
// recursive lock that stands behind the media lock's hooks.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/core/dispatch.h"

// "[TITLE] media: <what> (a, b)" on standard error.
void media_report(const char* what, uint32_t a = 0, uint32_t b = 0);

// Length of the guest text at src, counting at most max characters.
uint32_t media_text_length(guest_addr src, uint32_t max);
// Copies at most max_chars characters of src to dst and terminates it (dst
// holds max_chars + 1 bytes); returns the characters copied.
uint32_t media_text_copy(guest_addr dst, guest_addr src, uint32_t max_chars);
// Appends src to the text at dst so that the whole stays within max_chars
// characters; returns the new length.
uint32_t media_text_append(guest_addr dst, guest_addr src, uint32_t max_chars);

// Formats the guest format text with the argument words starting at the
// guest address cursor into dst, cut to bytes - 1 characters and terminated.
uint32_t media_format(guest_addr dst, uint32_t bytes, guest_addr format, guest_addr cursor);
// The same with argument words given here (laid out below the guest stack
// pointer for the formatter).
uint32_t media_format_args(guest_addr dst, uint32_t bytes, guest_addr format, std::initializer_list<uint32_t> args);

// Guest stack space for the locals a routine hands to other guest routines
// (path buffers, size words): esp moves down for the life of the object.
class MediaScratch {
public:
    explicit MediaScratch(uint32_t bytes)
    {
        GuestCpuState* c = guest_cpu();
        saved_ = c->esp;
        c->esp = (c->esp - ((bytes + 15) & ~15u)) & ~15u;
        base_ = c->esp;
        guest_fill(base_, 0, bytes);
    }
    ~MediaScratch() { guest_cpu()->esp = saved_; }
    MediaScratch(const MediaScratch&) = delete;
    MediaScratch& operator=(const MediaScratch&) = delete;
    guest_addr at(uint32_t offset = 0) const { return base_ + offset; }

private:
    guest_addr saved_, base_;
};

// A file device's seek in sectors: from the start (origin 0), from the
// position (1) or from the end (2); never past the end, and 0 for anything
// below the first sector.
inline int32_t media_seek_position(int32_t position, int32_t size, int32_t sectors, uint32_t origin)
{
    if (origin == 0)
        position = sectors;
    else if (origin == 1)
        position += sectors;
    else if (origin == 2)
        position = size + sectors;
    if (position > size)
        position = size;
    return position < 1 ? 0 : position;
}

// ---- The recursive lock behind the media lock ----------------------------------------
// One owner thread at a time; the owner may take it again. The guest's media
// lock rests on thread priorities on one processor, which the host does not
// give, so its hooks and the depth lock take this lock for real.
void media_host_lock_acquire();
// false when the calling thread does not own the lock (nothing released).
bool media_host_lock_release();
bool media_host_lock_owned();
// Levels the calling thread holds.
uint32_t media_host_lock_levels();
// Drops every level of the calling thread and keeps them, with the depth
// word, for media_host_lock_restore; used around calls that block.
void media_host_lock_stash();
void media_host_lock_restore();
// For tests: takes the lock when it is free within ms milliseconds.
bool media_host_lock_acquire_within(uint32_t ms);
// For tests: forgets the owner and every level.
void media_host_lock_reset_for_test();
