// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in sample: one complete type A telemetry frame in the numbered
// dump form that the receiving software prints. The window shows it at start;
// tests, benchmarks and fuzz seeds read the same bytes from here.
#pragma once

// Placeholder callsigns NOCALL-0 (destination) and N0CALL-1 (source), TM time
// 2026-12-14 09:41:27 UTC, experiment date 2026-12-14 09:38:05 UTC.
inline constexpr char sampleDump[]
    = "00000000: c0 c0 00 9c 9e 86 82 98   98 60 9c 60 86 82 98 98\n"
      "00000001: 63 03 f0 00 01 c7 b9 1f   6b 2a 00 10 00 00 00 fd b8 1f\n"
      "00000002: 6b be 02 06 02 5d 03 84   02 9c 01 79 01 95 01 71\n"
      "00000003: 01 cc 02 cd 02 cb 02 ce 02   99 03 98 03 9a 03 9b 03 29\n"
      "00000004: 00 28 00 2a 00 27 00 0c   00 0d 00 0b 00 0c 00 ba\n"
      "00000005: 02 0b 02 62 03 7f 02 bb   00 ab 00 b7 00 af 00 c8\n"
      "00000006: 02 ca 02 c9 02 c7 02 96   03 99 03 95 03 98 03 2b 00\n"
      "00000007: 29 00 28 00 2a 00 0e 00   0c 00 0d 00 0b 00 59 00\n"
      "00000008: 58 00 01 00 62 00 61 00   02 00 00 00 00 00 00 00\n"
      "00000009: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000a: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000b: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000c: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000d: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000e: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "0000000f: 00 00 00 00 00 00 00 00   00 00 00 00 00 00 00 00\n"
      "00000010: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 c0";
