// The stream that views follow: everything DOLK receives and sends, in order, with its
// arrival time. Producers (the pipe server, the serial service, the console-print library)
// publish entries from any thread; publishing copies the entry and never waits for a reader.
// Readers live on the user-interface thread.
#pragma once

#include <windows.h>

#ifdef DOLKSTREAM_BUILD
#define DOLKSTREAM_API __declspec(dllexport)
#else
#define DOLKSTREAM_API __declspec(dllimport)
#endif

// What an entry is; dwType and the data depend on it.
enum DOLK_STREAM_KIND
{
    // An accepted pipe record from another process. dwType: the record's type;
    // data: the record's text bytes as the console takes them (8-bit text for type 3,
    // UTF-16 for type 2, the bytes up to the count or the first zero).
    DSK_RECORD = 1,
    // Bytes the device sent, as read from the port. dwType 0.
    DSK_DEVICE_RX = 2,
    // Bytes written to the device (typed keys, views). dwType 0.
    DSK_DEVICE_TX = 3,
    // The serial service's state changed. dwType: the SMS_STATE; data: UTF-16 reason
    // ("COM5 not present"), possibly empty.
    DSK_SERIAL_STATE = 4,
    // A record DOLK itself printed (the time stamp). dwType 3; data 8-bit text.
    DSK_SELF = 5,
};

#ifdef __cplusplus
extern "C" {
#endif

// Publishes one entry, stamped with the current time. dwProcessId: the client's process
// id where known, else 0. Safe from any thread; never blocks on a reader.
DOLKSTREAM_API void DolkStreamPublish(DWORD dwKind, DWORD dwType, DWORD dwProcessId,
                                      const void* pData, DWORD cbData);

#ifdef __cplusplus
}
#endif
