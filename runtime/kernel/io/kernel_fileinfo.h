// Describing and changing open files: information classes, renames, volume
// size, directory enumeration (one entry per call, 64 search slots) and the
// attribute probe by name. Records are written in the console's layouts.
#pragma once

#include <cstdint>

#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/io/kernel_files.h"

enum : uint32_t {
    FINFO_BASIC = 4,
    FINFO_STANDARD = 5,
    FINFO_RENAME = 10,
    FINFO_DISPOSITION = 13,
    FINFO_POSITION = 14,
    FINFO_ALLOCATION = 19,
    FINFO_END_OF_FILE = 20,
    FINFO_NETWORK_OPEN = 34,
    FINFO_BASIC_BYTES = 40,
    FINFO_STANDARD_BYTES = 24,
    FINFO_POSITION_BYTES = 8,
    FINFO_NETWORK_OPEN_BYTES = 56,
    FINFO_VOLUME_SIZE = 3,
    FINFO_VOLUME_SIZE_BYTES = 24,
    FINFO_DIR_CLASS = 1,
    FINFO_DIR_HEAD_BYTES = 64,
    FINFO_DIR_SLOTS = 64,
    FINFO_RENAME_NAME_MAX = 1024,
};

// Host functions; buffers are host pointers to guest memory.
uint32_t xbox_NtQueryInformationFile(void* host, KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls);
uint32_t xbox_NtSetInformationFile(void* host, KernelIoStatus* iosb, const uint8_t* buffer, uint32_t length,
                                   uint32_t cls);
uint32_t xbox_NtQueryVolumeInformationFile(KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls);
uint32_t file_rename(void* host, void* root, const char* name, int replace);
// mask: narrow mask (null for all), mask_bytes its length.
uint32_t file_dir_query(void* dir, KernelIoStatus* iosb, uint8_t* buffer, uint32_t length, uint32_t cls,
                        const char* mask, uint32_t mask_bytes, int restart);
uint32_t file_full_attributes(const KernelObjectAttributes* attributes, uint8_t* buffer);
// Ends every open search of a directory handle (before it is closed).
void file_dir_close_searches(void* dir);

// Ends every search. For tests.
void kernel_fileinfo_reset_for_test();
