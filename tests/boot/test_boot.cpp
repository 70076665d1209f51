#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/boot/boot.h"
#include "runtime/core/core_services.h"
#include "runtime/core/dispatch.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"

TEST(boot, every_module_list_merges_into_one_table)
{
    boot_title_install();
    size_t count;
    const GuestFunctionList* lists = boot_function_lists(&count);
    ASSERT_EQ(dispatch_table_build(lists, count), DISPATCH_OK);
    size_t n;
    const DispatchEntry* t = dispatch_table(&n);
    for (size_t i = 1; i < n; i++)
        EXPECT_LT(t[i - 1].guest, t[i].guest);
}

TEST(boot, title_image_read)
{
    StderrCapture err;
    BootImage image;
    EXPECT_EQ(boot_read_image("no_such_folder\\default.xbe", &image), BOOT_ERR_OPEN);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(err.take(), "Cannot open XBE: no_such_folder\\default.xbe\n");

    const char* empty = "boot_empty.xbe";
    std::fclose(std::fopen(empty, "wb"));
    EXPECT_EQ(boot_read_image(empty, &image), BOOT_ERR_READ);
    EXPECT_EQ(image.data, nullptr);

    const char* small = "boot_small.xbe";
    FILE* f = std::fopen(small, "wb");
    std::fwrite("XBEH\x01\x02", 1, 6, f);
    std::fclose(f);
    ASSERT_EQ(boot_read_image(small, &image), BOOT_OK);
    EXPECT_EQ(image.size, 6u);
    EXPECT_EQ(std::string((const char*)image.data, 4), "XBEH");
    boot_image_free(&image);
    std::remove(empty);
    std::remove(small);
}

TEST(boot, services_connect_the_layers)
{
    boot_services_install();
    EXPECT_EQ(dispatch_kernel_lookup(0xFE000004), kernel_thunk_enter) << "thunk addresses reach the kernel";
    core_services = CoreServices{};
    EXPECT_EQ(dispatch_kernel_lookup(0xFE000004), nullptr);
}
