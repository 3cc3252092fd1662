#pragma once
// Every process of a run pays a page fault for each page of the audit
// object's data it writes as it starts, so the small state it writes then
// lies together at the front of .bss, and buffers that only a report, a
// trace or -w touches are placed behind it: the link sorts .bss sections
// by name, and these go to one that sorts last.
#define AFTER_STARTUP_STATE __attribute__((section(".bss.zz_after_startup")))
