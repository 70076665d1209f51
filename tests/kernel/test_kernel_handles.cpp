// Handle table, thread-object bindings, close and duplicate, object
// references and symbolic links.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/objects/kernel_objects.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"

static TestGuest* g_guest;

static guest_addr test_page() { return g_guest->alloc(0x1000, 0x1000); }

static bool host_handle_open(void* h)
{
    DWORD flags = 0;
    return GetHandleInformation((HANDLE)h, &flags) != 0;
}

static void* new_event() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

class KernelHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_threads_reset_for_test();
        kernel_handles_reset_for_test();
        kernel_objects_reset_for_test();
        saved_thread_seams = kthread_seams;
        kthread_seams = KernelThreadSeams{};
        kthread_seams.contiguous_page = test_page;
        kernel_objects_install();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_handles_reset_for_test();
        kernel_objects_reset_for_test();
        kernel_threads_reset_for_test();
        kthread()->thread_object = 0;
        kthread_seams = saved_thread_seams;
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }

    static uint32_t call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        kernel_thunk_slot_fill(ordinal - 1, ordinal);
        return guest_call_indirect(kernel_thunk_address(ordinal - 1), GUEST_CONV_STDCALL, args);
    }

    // Guest counted string over a copy of s.
    guest_addr counted(const char* s, uint16_t max_length = 0)
    {
        const uint16_t n = (uint16_t)strlen(s);
        const guest_addr buffer = g.alloc(n + 1u > max_length ? n + 1u : max_length);
        g.write_string(buffer, s);
        const guest_addr str = g.alloc(GSTRING_SIZE);
        g.write16(str + GSTRING_LENGTH, n);
        g.write16(str + GSTRING_MAX_LENGTH, max_length ? max_length : (uint16_t)(n + 1));
        g.write32(str + GSTRING_BUFFER, buffer);
        return str;
    }

    KernelThreadSeams saved_thread_seams{};
    TestGuest g;
};

TEST_F(KernelHandles, first_handle_reuse_and_close)
{
    void* a = new_event();
    void* b = new_event();
    const uint32_t ha = kernel_handle_table_add(a, 0);
    EXPECT_EQ(ha, 0x48000001u);
    EXPECT_EQ(kernel_handle_table_add(a, 0), ha) << "reuse flag 0 finds the same host handle";
    const uint32_t dup = kernel_handle_table_add(a, 1);
    EXPECT_EQ(dup, 0x48000002u) << "reuse flag 1 always takes a new entry";
    EXPECT_EQ(kernel_handle_to_host(dup), a);
    EXPECT_EQ(kernel_handle_table_add(nullptr, 0), 0u);
    EXPECT_EQ(kernel_handle_table_add((void*)(intptr_t)-1, 0), 0u);

    // Forget the duplicate entry without closing (it names the same object).
    kernel_handles_reset_for_test();
    EXPECT_EQ(kernel_handle_table_add(a, 0), 0x48000001u);
    EXPECT_EQ(call_ordinal(187, {0x48000001u}), 0u);
    EXPECT_FALSE(host_handle_open(a)) << "NtClose closes the host handle";
    EXPECT_EQ(kernel_handle_to_host(0x48000001u), nullptr);
    EXPECT_EQ(kernel_handle_table_add(b, 0), 0x48000001u) << "a freed index is taken again";
    EXPECT_EQ(call_ordinal(187, {0x48000001u}), 0u);
    EXPECT_EQ(call_ordinal(187, {0x48000001u}), 0u) << "closing an empty entry succeeds";
}

TEST_F(KernelHandles, guest_handle_encoding)
{
    void* a = new_event();
    ASSERT_EQ(kernel_handle_table_add(a, 0), 0x48000001u);
    static const struct {
        uint32_t guest;
        intptr_t host; // -100: the table's entry
    } cases[] = {
        {0x48000000u, 0},       {0x48004000u, 0},          {0x48003FFFu, 0}, // empty entry
        {0x48000001u, -100},    {0xFFFFFFFEu, -2},         {0xFFFFFFF0u, -16},
        {0x00012345u, 0x12345}, {0xDECD0001u, 0xDECD0001}, {0, 0},
    };
    for (const auto& c : cases) {
        void* want = c.host == -100 ? a : (void*)c.host;
        EXPECT_EQ(kernel_handle_to_host(c.guest), want) << std::hex << c.guest;
    }
    // The shared bridge helper reads the same table through its seam.
    EXPECT_EQ(kernel_host_handle_from_guest(0x48000001u).get(), a);
    EXPECT_EQ(call_ordinal(187, {0x48000001u}), 0u);
}

TEST_F(KernelHandles, special_handles_are_not_in_the_table)
{
    void* a = new_event();
    ASSERT_EQ(kernel_handle_table_add(a, 0), 0x48000001u);
    const guest_addr out = g.alloc(8);
    EXPECT_EQ(call_ordinal(203, {out, 0}), 0u);
    EXPECT_EQ(guest_ld32(out), 0xDEAD0001u);
    EXPECT_EQ(call_ordinal(188, {out, 0}), 0u);
    EXPECT_EQ(guest_ld32(out), 0xBEEF0010u);
    EXPECT_EQ(call_ordinal(188, {0, 0}), 0u) << "no out pointer";
    for (uint32_t h : {0xDEAD0001u, 0xBEEF0010u, 0xDECD0001u, 0xFFFFFFFEu, 0x48000000u, 0x48004000u})
        EXPECT_EQ(call_ordinal(187, {h}), 0u) << std::hex << h;
    EXPECT_EQ(kernel_handle_to_host(0x48000001u), a) << "the table is unchanged";
    EXPECT_TRUE(host_handle_open(a));
    kernel_handle_close(0x48000001u);
}

TEST_F(KernelHandles, full_table_refuses_with_a_line)
{
    for (uint32_t i = 1; i <= KHANDLE_TABLE_SIZE; i++)
        ASSERT_EQ(kernel_handle_table_add((void*)(uintptr_t)(0x100000 + 4 * i), 0), KERNEL_HANDLE_TAG | i);
    StderrCapture err;
    EXPECT_EQ(kernel_handle_table_add((void*)(uintptr_t)0x900000, 0), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "  [BRIDGE] handle table full\n"), 1);
    kernel_handles_reset_for_test(); // the values are not host handles: forget, never close
}

TEST_F(KernelHandles, thread_object_lives_while_a_handle_names_it)
{
    const guest_addr object = guest_thread_object_alloc(); // the pool's own reference
    ASSERT_NE(object, 0u);
    void* thread_host = new_event(); // stands in for the host thread
    kernel_ke_shadow_set(object, thread_host);
    const uint32_t h1 = kernel_handle_table_add(new_event(), 0);
    const uint32_t h2 = kernel_handle_table_add(new_event(), 0);
    handle_bind_thread_object(h1, object);
    handle_bind_thread_object(h2, object);
    thread_object_unref(object); // the thread ended
    EXPECT_EQ(kernel_thread_object_refs(object), 2);

    EXPECT_EQ(call_ordinal(187, {h1}), 0u);
    EXPECT_EQ(kernel_thread_object_refs(object), 1);
    EXPECT_TRUE(host_handle_open(thread_host));
    EXPECT_EQ(kernel_ke_shadow_get(object).get(), thread_host);

    EXPECT_EQ(call_ordinal(187, {h2}), 0u);
    EXPECT_EQ(kernel_thread_object_refs(object), 0);
    EXPECT_FALSE(host_handle_open(thread_host)) << "last reference closes the host thread";
    EXPECT_EQ(kernel_ke_shadow_get(object).get(), nullptr);

    // A free object is neither revived nor taken below zero.
    thread_object_ref(object);
    thread_object_unref(object);
    EXPECT_EQ(kernel_thread_object_refs(object), 0);
}

TEST_F(KernelHandles, fast_call_references_and_reference_by_handle)
{
    const guest_addr object = guest_thread_object_alloc();
    ASSERT_NE(object, 0u);
    const uint32_t h = kernel_handle_table_add(new_event(), 0);
    handle_bind_thread_object(h, object);
    ASSERT_EQ(kernel_thread_object_refs(object), 2);

    const guest_addr out = g.alloc(4);
    EXPECT_EQ(call_ordinal(246, {h, 0, out}), 0u);
    EXPECT_EQ(guest_ld32(out), object);
    EXPECT_EQ(kernel_thread_object_refs(object), 3);
    guest_cpu()->ecx = object;
    EXPECT_EQ(call_ordinal(250, {}), 0u);
    EXPECT_EQ(kernel_thread_object_refs(object), 2);
    guest_cpu()->ecx = object;
    EXPECT_EQ(call_ordinal(251, {}), 0u);
    EXPECT_EQ(kernel_thread_object_refs(object), 3);

    // Unbound handles give object 0; eax is 0 in every case.
    g.write32(out, 0x5555);
    EXPECT_EQ(call_ordinal(246, {0x12345678, 0, out}), 0u);
    EXPECT_EQ(guest_ld32(out), 0u);

    // The current-thread pseudo handle takes an object for the thread once.
    kthread()->thread_object = 0;
    EXPECT_EQ(call_ordinal(246, {0xFFFFFFFEu, 0, out}), 0u);
    const guest_addr mine = guest_ld32(out);
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(kthread()->thread_object, mine);
    EXPECT_EQ(kernel_thread_object_refs(mine), 2);
    EXPECT_EQ(call_ordinal(246, {0xFFFFFFFEu, 0, 0}), 0u);
    EXPECT_EQ(kernel_thread_object_refs(mine), 3);
    kernel_handle_close(h);
}

TEST_F(KernelHandles, duplicate_object)
{
    void* ev = new_event();
    const uint32_t src = kernel_handle_table_add(ev, 0);
    const guest_addr object = guest_thread_object_alloc();
    handle_bind_thread_object(src, object);
    const guest_addr out = g.alloc(4);

    EXPECT_EQ(call_ordinal(197, {src, 0, 2}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(197, {src, out, 2}), 0u);
    const uint32_t dup = guest_ld32(out);
    EXPECT_NE(dup, src);
    EXPECT_EQ(kernel_handle_index(dup), 2u);
    EXPECT_EQ(handle_thread_object(dup), object);
    EXPECT_EQ(kernel_thread_object_refs(object), 3);
    SetEvent((HANDLE)kernel_handle_to_host(dup));
    EXPECT_EQ(WaitForSingleObject((HANDLE)ev, 0), WAIT_OBJECT_0) << "same host object";

    // Close source: the source loses its binding and its (closed) host handle.
    EXPECT_EQ(call_ordinal(197, {dup, out, 3}), 0u);
    const uint32_t third = guest_ld32(out);
    EXPECT_EQ(kernel_handle_to_host(dup), nullptr);
    EXPECT_EQ(handle_thread_object(dup), 0u);
    EXPECT_EQ(handle_thread_object(third), object);
    EXPECT_EQ(kernel_thread_object_refs(object), 3);

    StderrCapture err;
    EXPECT_EQ(call_ordinal(197, {0x48000123u, out, 2}), KSTATUS_UNSUCCESSFUL);
    EXPECT_NE(err.take().find("  [KERNEL] NtDuplicateObject: token=0x48000123 handle="), std::string::npos);
    kernel_handle_close(src);
    kernel_handle_close(third);
    EXPECT_EQ(kernel_thread_object_refs(object), 1);
}

TEST_F(KernelHandles, symbolic_links)
{
    EXPECT_EQ(call_ordinal(67, {counted("\\??\\D:"), counted("\\Device\\CdRom0")}), 0u);
    EXPECT_STREQ(symlink_target("\\??\\D:"), "\\Device\\CdRom0");
    EXPECT_EQ(symlink_target("\\??\\d:"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(call_ordinal(67, {counted("\\??\\D:"), counted("\\Device\\Other")}), KSTATUS_OBJECT_NAME_COLLISION);
    EXPECT_EQ(call_ordinal(67, {0, counted("x")}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(67, {counted(""), counted("x")}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(67, {counted("\\??\\T:"), 0}), 0u) << "no device: empty target";
    EXPECT_STREQ(symlink_target("\\??\\T:"), "");

    for (int i = 2; i < (int)KSYMLINK_TABLE_SIZE; i++) {
        const std::string name = "\\??\\L" + std::to_string(i);
        ASSERT_EQ(call_ordinal(67, {counted(name.c_str()), counted("\\Device\\X")}), 0u) << i;
    }
    EXPECT_EQ(call_ordinal(67, {counted("\\??\\Z:"), counted("\\Device\\X")}), KSTATUS_INSUFFICIENT_RESOURCES);

    EXPECT_EQ(call_ordinal(69, {counted("\\??\\T:")}), 0u);
    EXPECT_FALSE(symlink_lookup("\\??\\T:", nullptr));
    EXPECT_EQ(call_ordinal(69, {counted("\\??\\T:")}), KSTATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(call_ordinal(69, {0}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(67, {counted("\\??\\Z:"), counted("\\Device\\X")}), 0u) << "the freed entry is taken";

    // Names are cut to 63 characters and targets to 127.
    kernel_handles_reset_for_test();
    const std::string long_name(80, 'n'), long_target(200, 't');
    EXPECT_EQ(call_ordinal(67, {counted(long_name.c_str()), counted(long_target.c_str())}), 0u);
    EXPECT_EQ(strlen(symlink_target(long_name.substr(0, 63).c_str())), 127u);
}

TEST_F(KernelHandles, query_symbolic_link_object)
{
    const guest_addr length_out = g.alloc(4);
    static const struct {
        uint16_t max;
        uint32_t status;
    } cases[] = {{14, KSTATUS_BUFFER_TOO_SMALL}, {15, 0}, {64, 0}};
    for (const auto& c : cases) {
        const guest_addr str = counted("", c.max);
        g.write32(length_out, 0);
        StderrCapture err;
        EXPECT_EQ(call_ordinal(215, {0, str, length_out}), c.status) << c.max;
        EXPECT_EQ(guest_ld32(length_out), 14u);
        if (c.status == 0) {
            EXPECT_EQ(guest_ld16(str + GSTRING_LENGTH), 14);
            EXPECT_STREQ((const char*)guest_ptr(guest_ld32(str + GSTRING_BUFFER)), "\\Device\\CdRom0");
        } else {
            EXPECT_NE(err.take().find("max=14 cannot hold 15 bytes; returning STATUS_BUFFER_TOO_SMALL"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(call_ordinal(215, {0, 0, 0}), KSTATUS_BUFFER_TOO_SMALL);
}

TEST_F(KernelHandles, object_manager_answers)
{
    const guest_addr out = g.alloc(4);
    g.write32(out, 0x7777);
    EXPECT_EQ(call_ordinal(247, {0, 0, 0, 0, out}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(guest_ld32(out), 0x7777u);
    EXPECT_EQ(call_ordinal(247, {counted("\\Device\\Harddisk0"), 0, 0, 0, out}), KSTATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(guest_ld32(out), 0u);
    EXPECT_EQ(call_ordinal(241, {1, 2, 3, 4, 5, 6}), 0u);

    const guest_addr cell245 = kernel_data_block() + 0x548;
    const guest_addr cell249 = kernel_data_block() + 0x550;
    EXPECT_EQ(call_ordinal(245, {}), cell245);
    EXPECT_EQ(guest_ld32(cell245), cell245);
    EXPECT_EQ(call_ordinal(249, {}), cell249);
    EXPECT_EQ(guest_ld32(cell249), cell249);
}

// NtClose, or a close-source duplicate, on one thread while another uses the
// handle: the host handle stays open until that use ends, then closes.
TEST_F(KernelHandles, handle_in_use_outlives_close)
{
    const guest_addr out = g.alloc(4);
    static const struct {
        const char* what;
        int duplicate; // close-source duplicate, else NtClose
    } cases[] = {{"NtClose", 0}, {"close-source duplicate", 1}};
    for (const auto& c : cases) {
        void* host = new_event();
        const uint32_t h = kernel_handle_table_add(host, 0);
        KernelHostUse use = kernel_handle_use(h);
        ASSERT_EQ(use.get(), host);
        if (c.duplicate)
            EXPECT_EQ(call_ordinal(197, {h, out, 3}), 0u);
        else
            EXPECT_EQ(call_ordinal(187, {h}), 0u);
        EXPECT_EQ(kernel_handle_to_host(h), nullptr) << c.what << ": the entry is empty at once";
        EXPECT_TRUE(host_handle_open(host)) << c.what << ": still in use";
        use = KernelHostUse();
        EXPECT_FALSE(host_handle_open(host)) << c.what << ": closed with its last use";
        if (c.duplicate) {
            void* copy = kernel_handle_to_host(guest_ld32(out));
            EXPECT_TRUE(host_handle_open(copy)) << "the copy lives on";
            kernel_handle_close(guest_ld32(out));
            EXPECT_FALSE(host_handle_open(copy));
        }
    }
}

// The root folder named in a guest object-attributes record is held for the
// call that reads it: an NtClose of its handle meanwhile (another thread's)
// leaves it open until the attributes are done with.
TEST_F(KernelHandles, attributes_root_outlives_close)
{
    void* host = new_event();
    const uint32_t h = kernel_handle_table_add(host, 0);
    const guest_addr attributes = g.alloc(16);
    g.write32(attributes + GOBJATTR_ROOT, h);
    g.write32(attributes + GOBJATTR_NAME, 0);
    {
        KernelObjectAttributes oa;
        KernelString name;
        kernel_object_attributes_from_guest(attributes, &oa, &name);
        ASSERT_EQ(oa.root, host);
        EXPECT_EQ(call_ordinal(187, {h}), 0u);
        EXPECT_TRUE(host_handle_open(host)) << "still in use by the call";
    }
    EXPECT_FALSE(host_handle_open(host)) << "closed once the call is done";
}
