// Bridges of the export table: host functions with no host arguments that
// serve one or more ordinals (argument k is bridge_arg32(k), the result goes to
// eax). Only the export table and each bridge's own source include this;
// other code calls the modules' typed functions instead.
#pragma once

// ---- Export table (callpath/kernel_exports_bridges.cpp)
// Bridges of exports that only need a fixed answer (argument bytes come from
// the table, so one stub serves every export of the same shape).
void kernel_bridge_stub_args1();
void kernel_bridge_stub_args2();
void kernel_bridge_stub_args3();
void kernel_bridge_ignore_args3();
void kernel_bridge_return_true();
void kernel_bridge_ignore_arg1();
// Ordinal 321: one zeroed 16-byte guest block, the same on every call.
void kernel_bridge_shared_block();
// Ordinal 340: HMAC over two data ranges into a 20-byte result.
void kernel_bridge_hmac();
void kernel_bridge_ignore_347();
void kernel_bridge_ignore_348();
void kernel_bridge_ignore_349();
void kernel_bridge_ignore_350();

// ---- Section loading (callpath/kernel_data.cpp)
void kernel_bridge_XeLoadSection();
void kernel_bridge_XeUnloadSection();

// ---- Fills and copies of guest memory (memory/kernel_fill.cpp)
void kernel_bridge_zero_object24();
void kernel_bridge_zero_object16();
void kernel_bridge_init_object();
void kernel_bridge_copy_bytes();
void kernel_bridge_copy_words();
void kernel_bridge_copy_dwords();

// ---- Heap (memory/kernel_heap_exports.cpp)
void heap_bridge_ExAllocatePool();         // 14
void heap_bridge_ExAllocatePoolWithTag();  // 15
void heap_bridge_free_arg0();              // 17, 68, 72, 172, 183, 375
void heap_bridge_block_size();             // 23
void heap_bridge_MmAllocateSystemMemory(); // 167
void heap_bridge_alloc_end();              // 169
void heap_bridge_free_arg1();              // 170
void heap_bridge_MmMapIoSpace();           // 177
void heap_bridge_pool_alloc();             // 374
void heap_bridge_constant_64k();           // 376
void heap_bridge_identity();               // 378

// ---- Contiguous memory (memory/kernel_contig_exports.cpp)
void contig_bridge_self_word();                    // 102
void contig_bridge_MmAllocateContiguousMemory();   // 165
void contig_bridge_MmAllocateContiguousMemoryEx(); // 166
void contig_bridge_top_claim();                    // 168
void contig_bridge_free();                         // 171
void contig_bridge_physical_address();             // 173
void contig_bridge_return_one();                   // 174
void contig_bridge_nop3();                         // 175
void contig_bridge_nop2();                         // 176
void contig_bridge_query_protect();                // 179
void contig_bridge_allocation_size();              // 180
void contig_bridge_statistics();                   // 181
void contig_bridge_set_protect();                  // 182

// ---- Virtual memory (memory/kernel_vmem.cpp)
void vmem_bridge_NtAllocateVirtualMemory(); // 184
void vmem_bridge_NtFreeVirtualMemory();     // 199
void vmem_bridge_NtQueryVirtualMemory();    // 217

// ---- Threads (sched/kernel_threads.cpp, kernel_threads_win32.cpp)
void kernel_bridge_PsCreateSystemThreadEx();
void kernel_bridge_PsCreateSystemThread();
void kernel_bridge_PsTerminateSystemThread();
void kernel_bridge_KeAlertThread();
void kernel_bridge_KeSetBasePriorityThread();
void kernel_bridge_thread_priority(); // ordinal 124
void kernel_bridge_yield();           // ordinal 238
void kernel_bridge_NtSuspendThread();
void kernel_bridge_NtResumeThread();
void kernel_bridge_resume_raw();  // ordinal 140
void kernel_bridge_suspend_raw(); // ordinal 152
void kernel_bridge_zero128();     // ordinal 256

// ---- IRQL (sched/kernel_irql.cpp)
void kernel_bridge_KfRaiseIrql();
void kernel_bridge_KfLowerIrql();
void kernel_bridge_raise_to_dispatch(); // ordinal 129

// ---- Interrupts (sched/kernel_interrupts.cpp)
void kernel_bridge_KeInitializeInterrupt();
void kernel_bridge_KeConnectInterrupt();
void kernel_bridge_KeDisconnectInterrupt();
void kernel_bridge_KeSynchronizeExecution();

// ---- Timers, DPCs and time (sched/kernel_timers.cpp, kernel_timers_win32.cpp)
void kernel_bridge_KeInitializeDpc();
void kernel_bridge_KeInsertQueueDpc();
void kernel_bridge_KeInitializeTimerEx();
void kernel_bridge_set_timer(); // ordinal 149
void kernel_bridge_KeSetTimerEx();
void kernel_bridge_KeCancelTimer();
void kernel_bridge_NtCreateTimer();
void kernel_bridge_delay();            // ordinal 99
void kernel_bridge_stall();            // ordinal 151
void kernel_bridge_tick_count();       // ordinal 125
void kernel_bridge_perf_counter();     // ordinal 126
void kernel_bridge_perf_frequency();   // ordinal 127
void kernel_bridge_system_time();      // ordinal 128
void kernel_bridge_tick_cell();        // ordinal 120
void kernel_bridge_system_time_cell(); // ordinal 154
void kernel_bridge_data_cell_500();    // ordinal 162
void kernel_bridge_data_cell_540();    // ordinal 240

// ---- Events, mutants, semaphores and waits (objects/kernel_objects.cpp, kernel_objects_nt.cpp)
void kernel_bridge_KeInitializeEvent();
void kernel_bridge_KeInitializeMutant();
void kernel_bridge_KeInitializeSemaphore();
void kernel_bridge_pulse_event();       // 123
void kernel_bridge_release_mutant();    // 131
void kernel_bridge_release_semaphore(); // 132
void kernel_bridge_reset_event();       // 138
void kernel_bridge_KeSetEvent();
void kernel_bridge_set_event_146();
void kernel_bridge_ke_wait_many(); // 158
void kernel_bridge_ke_wait_one();  // 159
void kernel_bridge_cancel_timer(); // 185
void kernel_bridge_NtClearEvent();
void kernel_bridge_NtCreateEvent();
void kernel_bridge_NtCreateMutant();
void kernel_bridge_NtCreateSemaphore();
void kernel_bridge_NtReleaseMutant();
void kernel_bridge_NtReleaseSemaphore();
void kernel_bridge_NtSetEvent();
void kernel_bridge_nt_wait_one(); // 233
void kernel_bridge_NtWaitForSingleObjectEx();
void kernel_bridge_NtWaitForMultipleObjectsEx();

// ---- Critical sections (objects/kernel_critsec.cpp)
// Bridges: each takes the guest address of the record.
void kernel_bridge_cs_initialize(); // 291
void kernel_bridge_cs_enter();      // 277, 278
void kernel_bridge_cs_try_enter();  // 306
void kernel_bridge_cs_leave();      // 294, 295

// ---- Handles and named objects (objects/kernel_handles.cpp)
void kernel_bridge_NtClose();
void kernel_bridge_NtDuplicateObject();
void kernel_bridge_handle_188();
void kernel_bridge_handle_203();
void kernel_bridge_NtQuerySymbolicLinkObject();
void kernel_bridge_ignore_241();
void kernel_bridge_reference_by_handle(); // ordinal 246
void kernel_bridge_ObReferenceObjectByName();
void kernel_bridge_dereference_fast(); // ordinal 250, ecx
void kernel_bridge_reference_fast();   // ordinal 251, ecx
void kernel_bridge_object_cell_245();
void kernel_bridge_object_cell_249();
void kernel_bridge_IoCreateSymbolicLink();
void kernel_bridge_IoDeleteSymbolicLink();

// ---- Files (io/kernel_files.cpp)
void kernel_bridge_NtCreateFile();
void kernel_bridge_file_create_66();
void kernel_bridge_file_open_202();
void kernel_bridge_NtReadFile();
void kernel_bridge_NtWriteFile();
void kernel_bridge_file_flush_198();
void kernel_bridge_file_delete_195();
void kernel_bridge_NtFsControlFile();
void kernel_bridge_NtUserIoApcDispatcher();

// ---- File information (io/kernel_fileinfo.cpp)
void kernel_bridge_NtQueryInformationFile();
void kernel_bridge_NtSetInformationFile();
void kernel_bridge_NtQueryVolumeInformationFile();
void kernel_bridge_file_dir_query_207();
void kernel_bridge_file_full_attributes_210();

// ---- Devices and I/O requests (io/kernel_devices.cpp)
void kernel_bridge_IoAllocateIrp();
void kernel_bridge_io_build_device_request_61();
void kernel_bridge_IoBuildSynchronousFsdRequest();
void kernel_bridge_IoCreateDevice();
void kernel_bridge_io_init_packet_73();
void kernel_bridge_io_invalid_request_74();
void kernel_bridge_io_invalid_parameter();
void kernel_bridge_io_keep_eax();
void kernel_bridge_IoSetIoCompletion();
void kernel_bridge_IoSynchronousDeviceIoControlRequest();
void kernel_bridge_IoSynchronousFsdRequest();
void kernel_bridge_IofCallDriver();
void kernel_bridge_io_return_zero();
void kernel_bridge_io_return_one();
void kernel_bridge_NtDeviceIoControlFile();
void kernel_bridge_protect_virtual_memory_204();
void kernel_bridge_NtSetSystemTime();
void kernel_bridge_dpc_remove_137();

// ---- Runtime library (rtl/kernel_rtl.cpp, kernel_rtl_strings.cpp, kernel_rtl_text.cpp)
// Bridges (ordinal in the name where the export has no name of its own).
void kernel_bridge_rtl_260();
void kernel_bridge_rtl_append_string();
void kernel_bridge_rtl_263();
void kernel_bridge_RtlAssert();
void kernel_bridge_rtl_265();
void kernel_bridge_rtl_267();
void kernel_bridge_rtl_268();
void kernel_bridge_rtl_269();
void kernel_bridge_rtl_270();
void kernel_bridge_rtl_271();
void kernel_bridge_rtl_copy_string();
void kernel_bridge_rtl_274();
void kernel_bridge_rtl_275();
void kernel_bridge_rtl_276();
void kernel_bridge_rtl_279();
void kernel_bridge_rtl_280();
void kernel_bridge_rtl_281();
void kernel_bridge_rtl_divide64();
void kernel_bridge_rtl_284();
void kernel_bridge_rtl_285();
void kernel_bridge_rtl_free_string();
void kernel_bridge_rtl_288();
void kernel_bridge_rtl_289();
void kernel_bridge_rtl_290();
void kernel_bridge_rtl_292();
void kernel_bridge_rtl_293();
void kernel_bridge_rtl_296();
void kernel_bridge_rtl_298();
void kernel_bridge_rtl_299();
void kernel_bridge_rtl_300();
void kernel_bridge_RtlNtStatusToDosError();
void kernel_bridge_RtlRaiseException();
void kernel_bridge_RtlRaiseStatus();
void kernel_bridge_rtl_304();
void kernel_bridge_rtl_305();
void kernel_bridge_rtl_307();
void kernel_bridge_rtl_308();
void kernel_bridge_rtl_309();
void kernel_bridge_rtl_310();
void kernel_bridge_rtl_311();
void kernel_bridge_RtlUnwind();
void kernel_bridge_rtl_313();
void kernel_bridge_rtl_314();
void kernel_bridge_rtl_315();
void kernel_bridge_rtl_316();
void kernel_bridge_rtl_317();
void kernel_bridge_rtl_318();
void kernel_bridge_rtl_320();
void kernel_bridge_RtlRip();
void kernel_bridge_rtl_361();
void kernel_bridge_rtl_362();
void kernel_bridge_rtl_363();
void kernel_bridge_rtl_364();

// ---- Crypto (rtl/kernel_crypto.cpp)
void kernel_bridge_sha1_init();
void kernel_bridge_sha1_update();
void kernel_bridge_sha1_final();
void kernel_bridge_rc4_key();
void kernel_bridge_rc4_crypt();
void kernel_bridge_XcPKEncPublic();
void kernel_bridge_XcPKDecPrivate();
void kernel_bridge_crypto_answer_one();
void kernel_bridge_XcModExp();
void kernel_bridge_crypto_ignore_args2();

// ---- HAL (hal/kernel_hal.cpp)
void kernel_bridge_saved_value_get();
void kernel_bridge_saved_value_set();
void kernel_bridge_DbgBreakPoint();
void kernel_bridge_AvSendTVEncoderOption();
void kernel_bridge_AvSetDisplayMode();
void kernel_bridge_hal_debugger_break();
void kernel_bridge_hal_text_output();
void kernel_bridge_hal_9();
void kernel_bridge_HalReadSMBusValue();
void kernel_bridge_HalReadWritePCISpace();
void kernel_bridge_HalReturnToFirmware();
void kernel_bridge_HalWriteSMBusValue();
void kernel_bridge_hal_compare_exchange();
void kernel_bridge_hal_decrement();
void kernel_bridge_hal_increment();
void kernel_bridge_hal_exchange();
void kernel_bridge_hal_exchange_add();
void kernel_bridge_KeBugCheck();
void kernel_bridge_KeBugCheckEx();
void kernel_bridge_hal_358();
void kernel_bridge_HalInitiateShutdown();

// ---- Settings (hal/kernel_nvsettings.cpp)
void kernel_bridge_ExQueryNonVolatileSetting();
void kernel_bridge_ExSaveNonVolatileSetting();
void kernel_bridge_nvs_18();
void kernel_bridge_nvs_19();
void kernel_bridge_nvs_20();
void kernel_bridge_nvs_21();
void kernel_bridge_nvs_32();
void kernel_bridge_nvs_33();
void kernel_bridge_nvs_34();
void kernel_bridge_nvs_35();
void kernel_bridge_nvs_37();
void kernel_bridge_nvs_ignore_arg1();
void kernel_bridge_nvs_ignore_args2();
void kernel_bridge_nvs_44();
void kernel_bridge_nvs_205();
void kernel_bridge_nvs_return_zero();
