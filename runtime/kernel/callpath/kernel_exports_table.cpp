// The export table: one row per ordinal, 1-378, in order.
//
// A null bridge on a function export means its bridge is not built yet: a
// call then writes the one-time missing-bridge warning, returns 0 and removes
// the row's argument bytes. Variables (the "data" rows) have no bridge; their
// import words point into the kernel data block instead. The comment names
// the area whose module serves the export.
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/objects/kernel_critsec.h"
#include "runtime/kernel/rtl/kernel_crypto.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/io/kernel_devices.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/io/kernel_fileinfo.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/hal/kernel_nvsettings.h"
#include "runtime/kernel/objects/kernel_objects.h"
#include "runtime/kernel/rtl/kernel_rtl.h"
#include "runtime/kernel/callpath/kernel_small.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/memory/kernel_vmem.h"

const KernelExportRow kernel_export_table[KERNEL_ORDINAL_COUNT] = {
    {1, 0, kernel_bridge_saved_value_get, nullptr}, // hal
    {2, 16, kernel_bridge_AvSendTVEncoderOption, "AvSendTVEncoderOption"}, // hal
    {3, 24, kernel_bridge_AvSetDisplayMode, "AvSetDisplayMode"}, // hal
    {4, 4, kernel_bridge_saved_value_set, nullptr}, // hal
    {5, 0, kernel_bridge_DbgBreakPoint, "DbgBreakPoint"}, // hal
    {6, 4, kernel_bridge_hal_debugger_break, nullptr}, // hal
    {7, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {8, 0, kernel_bridge_hal_text_output, nullptr}, // hal
    {9, 8, kernel_bridge_hal_9, nullptr}, // hal
    {10, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {11, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {12, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {13, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {14, 4, heap_bridge_ExAllocatePool, "ExAllocatePool"}, // heap
    {15, 8, heap_bridge_ExAllocatePoolWithTag, "ExAllocatePoolWithTag"}, // heap
    {16, -1, nullptr, nullptr}, // data
    {17, 4, heap_bridge_free_arg0, nullptr}, // heap
    {18, 4, kernel_bridge_nvs_18, nullptr}, // settings
    {19, 12, kernel_bridge_nvs_19, nullptr}, // settings
    {20, 8, kernel_bridge_nvs_20, nullptr}, // settings
    {21, 16, kernel_bridge_nvs_21, nullptr}, // settings
    {22, -1, nullptr, nullptr}, // data
    {23, 4, heap_bridge_block_size, nullptr}, // heap
    {24, 20, kernel_bridge_ExQueryNonVolatileSetting, "ExQueryNonVolatileSetting"}, // settings
    {25, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {26, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {27, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {28, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {29, 16, kernel_bridge_ExSaveNonVolatileSetting, "ExSaveNonVolatileSetting"}, // settings
    {30, -1, nullptr, nullptr}, // data
    {31, -1, nullptr, nullptr}, // data
    {32, 8, kernel_bridge_nvs_32, nullptr}, // settings
    {33, 8, kernel_bridge_nvs_33, nullptr}, // settings
    {34, 4, kernel_bridge_nvs_34, nullptr}, // settings
    {35, 0, kernel_bridge_nvs_35, nullptr}, // settings
    {36, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {37, 4, kernel_bridge_nvs_37, nullptr}, // settings
    {38, 4, kernel_bridge_nvs_ignore_arg1, nullptr}, // settings
    {39, 8, kernel_bridge_nvs_ignore_args2, nullptr}, // settings
    {40, -1, nullptr, nullptr}, // data
    {41, -1, nullptr, nullptr}, // data
    {42, 0, nullptr, nullptr}, // data
    {43, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {44, 8, kernel_bridge_nvs_44, nullptr}, // settings
    {45, 16, kernel_bridge_HalReadSMBusValue, "HalReadSMBusValue"}, // hal
    {46, 24, kernel_bridge_HalReadWritePCISpace, "HalReadWritePCISpace"}, // hal
    {47, 8, kernel_bridge_nvs_return_zero, "HalRegisterShutdownNotification"}, // settings
    {48, 4, kernel_bridge_nvs_ignore_arg1, nullptr}, // settings
    {49, 4, kernel_bridge_HalReturnToFirmware, "HalReturnToFirmware"}, // hal
    {50, 16, kernel_bridge_HalWriteSMBusValue, "HalWriteSMBusValue"}, // hal
    {51, 0, kernel_bridge_hal_compare_exchange, nullptr}, // hal
    {52, 0, kernel_bridge_hal_decrement, nullptr}, // hal
    {53, 0, kernel_bridge_hal_increment, nullptr}, // hal
    {54, 0, kernel_bridge_hal_exchange, nullptr}, // hal
    {55, 0, kernel_bridge_hal_exchange_add, nullptr}, // hal
    {56, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {57, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {58, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {59, 8, kernel_bridge_IoAllocateIrp, "IoAllocateIrp"}, // io
    {60, 28, kernel_bridge_io_return_zero, nullptr}, // io
    {61, 36, kernel_bridge_io_build_device_request_61, nullptr}, // io
    {62, 28, kernel_bridge_IoBuildSynchronousFsdRequest, "IoBuildSynchronousFsdRequest"}, // io
    {63, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {64, -1, nullptr, nullptr}, // data
    {65, 24, kernel_bridge_IoCreateDevice, "IoCreateDevice"}, // io
    {66, 40, kernel_bridge_file_create_66, nullptr}, // files
    {67, 8, kernel_bridge_IoCreateSymbolicLink, "IoCreateSymbolicLink"}, // handles
    {68, 4, heap_bridge_free_arg0, "IoDeleteDevice"}, // heap
    {69, 4, kernel_bridge_IoDeleteSymbolicLink, "IoDeleteSymbolicLink"}, // handles
    {70, -1, nullptr, nullptr}, // data
    {71, -1, nullptr, nullptr}, // data
    {72, 4, heap_bridge_free_arg0, nullptr}, // heap
    {73, 12, kernel_bridge_io_init_packet_73, nullptr}, // io
    {74, 8, kernel_bridge_io_invalid_request_74, nullptr}, // io
    {75, 20, kernel_bridge_io_invalid_parameter, nullptr}, // io
    {76, 20, kernel_bridge_io_invalid_parameter, nullptr}, // io
    {77, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {78, 8, kernel_bridge_io_keep_eax, nullptr}, // io
    {79, 20, kernel_bridge_IoSetIoCompletion, "IoSetIoCompletion"}, // io
    {80, 20, kernel_bridge_io_keep_eax, nullptr}, // io
    {81, 8, kernel_bridge_io_return_zero, nullptr}, // io
    {82, 12, kernel_bridge_io_return_zero, nullptr}, // io
    {83, 16, kernel_bridge_io_return_zero, nullptr}, // io
    {84, 32, kernel_bridge_IoSynchronousDeviceIoControlRequest, "IoSynchronousDeviceIoControlRequest"}, // io
    {85, 20, kernel_bridge_IoSynchronousFsdRequest, "IoSynchronousFsdRequest"}, // io
    {86, 0, kernel_bridge_IofCallDriver, "IofCallDriver"}, // io
    {87, 0, kernel_bridge_io_return_zero, nullptr}, // io
    {88, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {89, 0, kernel_bridge_io_return_one, nullptr}, // io
    {90, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {91, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {92, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {93, 8, kernel_bridge_KeAlertThread, "KeAlertThread"}, // threads
    {94, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {95, 4, kernel_bridge_KeBugCheck, "KeBugCheck"}, // hal
    {96, 20, kernel_bridge_KeBugCheckEx, "KeBugCheckEx"}, // hal
    {97, 4, kernel_bridge_KeCancelTimer, "KeCancelTimer"}, // timers
    {98, 4, kernel_bridge_KeConnectInterrupt, "KeConnectInterrupt"}, // interrupts
    {99, 12, kernel_bridge_delay, nullptr}, // timers
    {100, 4, kernel_bridge_KeDisconnectInterrupt, "KeDisconnectInterrupt"}, // interrupts
    {101, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {102, 0, contig_bridge_self_word, nullptr}, // contiguous
    {103, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {104, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {105, 24, kernel_bridge_zero_object24, nullptr}, // small
    {106, 4, kernel_bridge_zero_object16, nullptr}, // small
    {107, 12, kernel_bridge_KeInitializeDpc, "KeInitializeDpc"}, // timers
    {108, 12, kernel_bridge_KeInitializeEvent, "KeInitializeEvent"}, // sync
    {109, 28, kernel_bridge_KeInitializeInterrupt, "KeInitializeInterrupt"}, // interrupts
    {110, 8, kernel_bridge_KeInitializeMutant, "KeInitializeMutant"}, // sync
    {111, 8, kernel_bridge_init_object, nullptr}, // small
    {112, 12, kernel_bridge_KeInitializeSemaphore, "KeInitializeSemaphore"}, // sync
    {113, 8, kernel_bridge_KeInitializeTimerEx, "KeInitializeTimerEx"}, // timers
    {114, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {115, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {116, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {117, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {118, 16, kernel_bridge_return_true, nullptr}, // small
    {119, 12, kernel_bridge_KeInsertQueueDpc, "KeInsertQueueDpc"}, // timers
    {120, 0, kernel_bridge_tick_cell, nullptr}, // timers
    {121, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {122, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {123, 12, kernel_bridge_pulse_event, nullptr}, // sync
    {124, 4, kernel_bridge_thread_priority, nullptr}, // threads
    {125, 0, kernel_bridge_tick_count, nullptr}, // timers
    {126, 0, kernel_bridge_perf_counter, nullptr}, // timers
    {127, 0, kernel_bridge_perf_frequency, nullptr}, // timers
    {128, 4, kernel_bridge_system_time, nullptr}, // timers
    {129, 0, kernel_bridge_raise_to_dispatch, nullptr}, // irql
    {130, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {131, 16, kernel_bridge_release_mutant, nullptr}, // sync
    {132, 16, kernel_bridge_release_semaphore, nullptr}, // sync
    {133, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {134, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {135, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {136, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {137, 4, kernel_bridge_dpc_remove_137, nullptr}, // io
    {138, 4, kernel_bridge_reset_event, nullptr}, // sync
    {139, 4, kernel_bridge_ignore_arg1, nullptr}, // small
    {140, 4, kernel_bridge_resume_raw, nullptr}, // threads
    {141, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {142, 4, kernel_bridge_ignore_arg1, nullptr}, // small
    {143, 8, kernel_bridge_KeSetBasePriorityThread, "KeSetBasePriorityThread"}, // threads
    {144, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {145, 12, kernel_bridge_KeSetEvent, "KeSetEvent"}, // sync
    {146, 8, kernel_bridge_set_event_146, nullptr}, // sync
    {147, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {148, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {149, 16, kernel_bridge_set_timer, nullptr}, // timers
    {150, 20, kernel_bridge_KeSetTimerEx, "KeSetTimerEx"}, // timers
    {151, 4, kernel_bridge_stall, nullptr}, // timers
    {152, 4, kernel_bridge_suspend_raw, nullptr}, // threads
    {153, 12, kernel_bridge_KeSynchronizeExecution, "KeSynchronizeExecution"}, // interrupts
    {154, 0, kernel_bridge_system_time_cell, nullptr}, // timers
    {155, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {156, -1, nullptr, nullptr}, // data
    {157, -1, nullptr, nullptr}, // data
    {158, 32, kernel_bridge_ke_wait_many, nullptr}, // sync
    {159, 20, kernel_bridge_ke_wait_one, nullptr}, // sync
    {160, 0, kernel_bridge_KfRaiseIrql, "KfRaiseIrql"}, // irql
    {161, 0, kernel_bridge_KfLowerIrql, "KfLowerIrql"}, // irql
    {162, 0, kernel_bridge_data_cell_500, nullptr}, // timers
    {163, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {164, -1, nullptr, nullptr}, // data
    {165, 4, contig_bridge_MmAllocateContiguousMemory, "MmAllocateContiguousMemory"}, // contiguous
    {166, 20, contig_bridge_MmAllocateContiguousMemoryEx, "MmAllocateContiguousMemoryEx"}, // contiguous
    {167, 8, heap_bridge_MmAllocateSystemMemory, "MmAllocateSystemMemory"}, // heap
    {168, 8, contig_bridge_top_claim, nullptr}, // contiguous
    {169, 8, heap_bridge_alloc_end, nullptr}, // heap
    {170, 8, heap_bridge_free_arg1, nullptr}, // heap
    {171, 4, contig_bridge_free, nullptr}, // contiguous
    {172, 8, heap_bridge_free_arg0, nullptr}, // heap
    {173, 4, contig_bridge_physical_address, nullptr}, // contiguous
    {174, 4, contig_bridge_return_one, nullptr}, // contiguous
    {175, 12, contig_bridge_nop3, nullptr}, // contiguous
    {176, 8, contig_bridge_nop2, nullptr}, // contiguous
    {177, 12, heap_bridge_MmMapIoSpace, "MmMapIoSpace"}, // heap
    {178, 12, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {179, 4, contig_bridge_query_protect, nullptr}, // contiguous
    {180, 4, contig_bridge_allocation_size, nullptr}, // contiguous
    {181, 4, contig_bridge_statistics, nullptr}, // contiguous
    {182, 12, contig_bridge_set_protect, nullptr}, // contiguous
    {183, 8, heap_bridge_free_arg0, nullptr}, // heap
    {184, 20, vmem_bridge_NtAllocateVirtualMemory, "NtAllocateVirtualMemory"}, // virtual memory
    {185, 8, kernel_bridge_cancel_timer, nullptr}, // sync
    {186, 4, kernel_bridge_NtClearEvent, "NtClearEvent"}, // sync
    {187, 4, kernel_bridge_NtClose, "NtClose"}, // handles
    {188, 8, kernel_bridge_handle_188, nullptr}, // handles
    {189, 16, kernel_bridge_NtCreateEvent, "NtCreateEvent"}, // sync
    {190, 36, kernel_bridge_NtCreateFile, "NtCreateFile"}, // files
    {191, 16, kernel_bridge_io_return_zero, nullptr}, // io
    {192, 12, kernel_bridge_NtCreateMutant, "NtCreateMutant"}, // sync
    {193, 16, kernel_bridge_NtCreateSemaphore, "NtCreateSemaphore"}, // sync
    {194, 12, kernel_bridge_NtCreateTimer, "NtCreateTimer"}, // timers
    {195, 4, kernel_bridge_file_delete_195, nullptr}, // files
    {196, 40, kernel_bridge_NtDeviceIoControlFile, "NtDeviceIoControlFile"}, // io
    {197, 12, kernel_bridge_NtDuplicateObject, "NtDuplicateObject"}, // handles
    {198, 8, kernel_bridge_file_flush_198, nullptr}, // files
    {199, 12, vmem_bridge_NtFreeVirtualMemory, "NtFreeVirtualMemory"}, // virtual memory
    {200, 40, kernel_bridge_NtFsControlFile, "NtFsControlFile"}, // files
    {201, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {202, 24, kernel_bridge_file_open_202, nullptr}, // files
    {203, 8, kernel_bridge_handle_203, nullptr}, // handles
    {204, 16, kernel_bridge_protect_virtual_memory_204, nullptr}, // io
    {205, 8, kernel_bridge_nvs_205, nullptr}, // settings
    {206, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {207, 40, kernel_bridge_file_dir_query_207, nullptr}, // file info
    {208, 28, kernel_bridge_io_return_zero, nullptr}, // io
    {209, 16, kernel_bridge_io_return_zero, nullptr}, // io
    {210, 8, kernel_bridge_file_full_attributes_210, nullptr}, // file info
    {211, 20, kernel_bridge_NtQueryInformationFile, "NtQueryInformationFile"}, // file info
    {212, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {213, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {214, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {215, 12, kernel_bridge_NtQuerySymbolicLinkObject, "NtQuerySymbolicLinkObject"}, // handles
    {216, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {217, 8, vmem_bridge_NtQueryVirtualMemory, "NtQueryVirtualMemory"}, // virtual memory
    {218, 20, kernel_bridge_NtQueryVolumeInformationFile, "NtQueryVolumeInformationFile"}, // file info
    {219, 32, kernel_bridge_NtReadFile, "NtReadFile"}, // files
    {220, 32, kernel_bridge_io_return_zero, nullptr}, // io
    {221, 8, kernel_bridge_NtReleaseMutant, "NtReleaseMutant"}, // sync
    {222, 12, kernel_bridge_NtReleaseSemaphore, "NtReleaseSemaphore"}, // sync
    {223, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {224, 8, kernel_bridge_NtResumeThread, "NtResumeThread"}, // threads
    {225, 8, kernel_bridge_NtSetEvent, "NtSetEvent"}, // sync
    {226, 20, kernel_bridge_NtSetInformationFile, "NtSetInformationFile"}, // file info
    {227, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {228, 8, kernel_bridge_NtSetSystemTime, "NtSetSystemTime"}, // io
    {229, 32, kernel_bridge_io_return_zero, nullptr}, // io
    {230, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {231, 8, kernel_bridge_NtSuspendThread, "NtSuspendThread"}, // threads
    {232, 12, kernel_bridge_NtUserIoApcDispatcher, "NtUserIoApcDispatcher"}, // files
    {233, 12, kernel_bridge_nt_wait_one, nullptr}, // sync
    {234, 16, kernel_bridge_NtWaitForSingleObjectEx, "NtWaitForSingleObjectEx"}, // sync
    {235, 24, kernel_bridge_NtWaitForMultipleObjectsEx, "NtWaitForMultipleObjectsEx"}, // sync
    {236, 32, kernel_bridge_NtWriteFile, "NtWriteFile"}, // files
    {237, 32, kernel_bridge_io_return_zero, nullptr}, // io
    {238, 0, kernel_bridge_yield, nullptr}, // threads
    {239, 28, kernel_bridge_io_return_zero, nullptr}, // io
    {240, 0, kernel_bridge_data_cell_540, nullptr}, // timers
    {241, 24, kernel_bridge_ignore_241, nullptr}, // handles
    {242, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {243, 16, kernel_bridge_io_return_zero, nullptr}, // io
    {244, 20, kernel_bridge_io_return_zero, nullptr}, // io
    {245, 0, kernel_bridge_object_cell_245, nullptr}, // handles
    {246, 12, kernel_bridge_reference_by_handle, nullptr}, // handles
    {247, 20, kernel_bridge_ObReferenceObjectByName, "ObReferenceObjectByName"}, // handles
    {248, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {249, 0, kernel_bridge_object_cell_249, nullptr}, // handles
    {250, 0, kernel_bridge_dereference_fast, nullptr}, // handles
    {251, 0, kernel_bridge_reference_fast, nullptr}, // handles
    {252, 4, kernel_bridge_io_return_one, nullptr}, // io
    {253, 8, kernel_bridge_io_return_zero, nullptr}, // io
    {254, 28, kernel_bridge_PsCreateSystemThread, "PsCreateSystemThread"}, // threads
    {255, 40, kernel_bridge_PsCreateSystemThreadEx, "PsCreateSystemThreadEx"}, // threads
    {256, 4, kernel_bridge_zero128, nullptr}, // threads
    {257, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {258, 4, kernel_bridge_PsTerminateSystemThread, "PsTerminateSystemThread"}, // threads
    {259, -1, nullptr, nullptr}, // data
    {260, 12, kernel_bridge_rtl_260, nullptr}, // rtl
    {261, 8, kernel_bridge_rtl_append_string, nullptr}, // rtl
    {262, 8, kernel_bridge_rtl_append_string, nullptr}, // rtl
    {263, 8, kernel_bridge_rtl_263, nullptr}, // rtl
    {264, 12, kernel_bridge_RtlAssert, "RtlAssert"}, // rtl
    {265, 4, kernel_bridge_rtl_265, nullptr}, // rtl
    {266, 20, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {267, 12, kernel_bridge_rtl_267, nullptr}, // rtl
    {268, 12, kernel_bridge_rtl_268, nullptr}, // rtl
    {269, 12, kernel_bridge_rtl_269, nullptr}, // rtl
    {270, 12, kernel_bridge_rtl_270, nullptr}, // rtl
    {271, 12, kernel_bridge_rtl_271, nullptr}, // rtl
    {272, 8, kernel_bridge_rtl_copy_string, nullptr}, // rtl
    {273, 8, kernel_bridge_rtl_copy_string, nullptr}, // rtl
    {274, 8, kernel_bridge_rtl_274, nullptr}, // rtl
    {275, 4, kernel_bridge_rtl_275, nullptr}, // rtl
    {276, 12, kernel_bridge_rtl_276, nullptr}, // rtl
    {277, 4, kernel_bridge_cs_enter, nullptr}, // critical sections
    {278, 4, kernel_bridge_cs_enter, nullptr}, // critical sections
    {279, 12, kernel_bridge_rtl_279, nullptr}, // rtl
    {280, 12, kernel_bridge_rtl_280, nullptr}, // rtl
    {281, 12, kernel_bridge_rtl_281, nullptr}, // rtl
    {282, 16, kernel_bridge_rtl_divide64, nullptr}, // rtl
    {283, 16, kernel_bridge_rtl_divide64, nullptr}, // rtl
    {284, 12, kernel_bridge_rtl_284, nullptr}, // rtl
    {285, 12, kernel_bridge_rtl_285, nullptr}, // rtl
    {286, 4, kernel_bridge_rtl_free_string, nullptr}, // rtl
    {287, 4, kernel_bridge_rtl_free_string, nullptr}, // rtl
    {288, 8, kernel_bridge_rtl_288, nullptr}, // rtl
    {289, 8, kernel_bridge_rtl_289, nullptr}, // rtl
    {290, 8, kernel_bridge_rtl_290, nullptr}, // rtl
    {291, 4, kernel_bridge_cs_initialize, nullptr}, // critical sections
    {292, 16, kernel_bridge_rtl_292, nullptr}, // rtl
    {293, 12, kernel_bridge_rtl_293, nullptr}, // rtl
    {294, 4, kernel_bridge_cs_leave, nullptr}, // critical sections
    {295, 4, kernel_bridge_cs_leave, nullptr}, // critical sections
    {296, 4, kernel_bridge_rtl_296, nullptr}, // rtl
    {297, 8, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {298, 12, kernel_bridge_rtl_298, nullptr}, // rtl
    {299, 20, kernel_bridge_rtl_299, nullptr}, // rtl
    {300, 12, kernel_bridge_rtl_300, nullptr}, // rtl
    {301, 4, kernel_bridge_RtlNtStatusToDosError, "RtlNtStatusToDosError"}, // rtl
    {302, 4, kernel_bridge_RtlRaiseException, "RtlRaiseException"}, // rtl
    {303, 4, kernel_bridge_RtlRaiseStatus, "RtlRaiseStatus"}, // rtl
    {304, 8, kernel_bridge_rtl_304, nullptr}, // rtl
    {305, 8, kernel_bridge_rtl_305, nullptr}, // rtl
    {306, 4, kernel_bridge_cs_try_enter, nullptr}, // critical sections
    {307, 4, kernel_bridge_rtl_307, nullptr}, // rtl
    {308, 12, kernel_bridge_rtl_308, nullptr}, // rtl
    {309, 12, kernel_bridge_rtl_309, nullptr}, // rtl
    {310, 20, kernel_bridge_rtl_310, nullptr}, // rtl
    {311, 12, kernel_bridge_rtl_311, nullptr}, // rtl
    {312, 16, kernel_bridge_RtlUnwind, "RtlUnwind"}, // rtl
    {313, 4, kernel_bridge_rtl_313, nullptr}, // rtl
    {314, 12, kernel_bridge_rtl_314, nullptr}, // rtl
    {315, 20, kernel_bridge_rtl_315, nullptr}, // rtl
    {316, 4, kernel_bridge_rtl_316, nullptr}, // rtl
    {317, 8, kernel_bridge_rtl_317, nullptr}, // rtl
    {318, 4, kernel_bridge_rtl_318, nullptr}, // rtl
    {319, 12, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {320, 8, kernel_bridge_rtl_320, nullptr}, // rtl
    {321, 0, kernel_bridge_shared_block, nullptr}, // exports
    {322, -1, nullptr, nullptr}, // data
    {323, -1, nullptr, nullptr}, // data
    {324, -1, nullptr, nullptr}, // data
    {325, -1, nullptr, nullptr}, // data
    {326, -1, nullptr, nullptr}, // data
    {327, 4, kernel_bridge_XeLoadSection, "XeLoadSection"}, // image
    {328, 4, kernel_bridge_XeUnloadSection, "XeUnloadSection"}, // image
    {329, 12, kernel_bridge_copy_bytes, nullptr}, // small
    {330, 12, kernel_bridge_copy_words, nullptr}, // small
    {331, 12, kernel_bridge_copy_dwords, nullptr}, // small
    {332, 12, kernel_bridge_stub_args3, nullptr}, // exports
    {333, 12, kernel_bridge_ignore_args3, nullptr}, // exports
    {334, 12, kernel_bridge_ignore_args3, nullptr}, // exports
    {335, 4, kernel_bridge_sha1_init, nullptr}, // crypto
    {336, 12, kernel_bridge_sha1_update, nullptr}, // crypto
    {337, 8, kernel_bridge_sha1_final, nullptr}, // crypto
    {338, 12, kernel_bridge_rc4_key, nullptr}, // crypto
    {339, 12, kernel_bridge_rc4_crypt, nullptr}, // crypto
    {340, 28, kernel_bridge_hmac, nullptr}, // exports
    {341, 12, kernel_bridge_XcPKEncPublic, "XcPKEncPublic"}, // crypto
    {342, 12, kernel_bridge_XcPKDecPrivate, "XcPKDecPrivate"}, // crypto
    {343, 4, kernel_bridge_ignore_arg1, nullptr}, // small
    {344, 12, kernel_bridge_crypto_answer_one, nullptr}, // crypto
    {345, 20, kernel_bridge_XcModExp, "XcModExp"}, // crypto
    {346, 8, kernel_bridge_io_return_zero, nullptr}, // io
    {347, 12, kernel_bridge_ignore_347, nullptr}, // exports
    {348, 20, kernel_bridge_ignore_348, nullptr}, // exports
    {349, 28, kernel_bridge_ignore_349, nullptr}, // exports
    {350, 8, kernel_bridge_ignore_350, nullptr}, // exports
    {351, 8, kernel_bridge_crypto_ignore_args2, nullptr}, // crypto
    {352, 12, kernel_bridge_RtlRip, "RtlRip"}, // rtl
    {353, -1, nullptr, nullptr}, // data
    {354, -1, nullptr, nullptr}, // data
    {355, -1, nullptr, nullptr}, // data
    {356, -1, nullptr, nullptr}, // data
    {357, -1, nullptr, nullptr}, // data
    {358, 0, kernel_bridge_hal_358, nullptr}, // hal
    {359, 4, kernel_bridge_io_return_zero, nullptr}, // io
    {360, 0, kernel_bridge_HalInitiateShutdown, "HalInitiateShutdown"}, // hal
    {361, 0, kernel_bridge_rtl_361, nullptr}, // rtl
    {362, 0, kernel_bridge_rtl_362, nullptr}, // rtl
    {363, 0, kernel_bridge_rtl_363, nullptr}, // rtl
    {364, 0, kernel_bridge_rtl_364, nullptr}, // rtl
    {365, 0, kernel_bridge_nvs_return_zero, nullptr}, // settings
    {366, 4, kernel_bridge_stub_args1, nullptr}, // exports
    {367, -1, nullptr, nullptr}, // no bridge
    {368, -1, nullptr, nullptr}, // no bridge
    {369, -1, nullptr, nullptr}, // no bridge
    {370, -1, nullptr, nullptr}, // no bridge
    {371, -1, nullptr, nullptr}, // no bridge
    {372, -1, nullptr, nullptr}, // no bridge
    {373, -1, nullptr, nullptr}, // no bridge
    {374, 8, heap_bridge_pool_alloc, nullptr}, // heap
    {375, 8, heap_bridge_free_arg0, nullptr}, // heap
    {376, 0, heap_bridge_constant_64k, nullptr}, // heap
    {377, 8, kernel_bridge_stub_args2, nullptr}, // exports
    {378, 8, heap_bridge_identity, nullptr}, // heap
};
