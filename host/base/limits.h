// What files and requests may ask of the host, all in one place. Panel
// files, scenarios and modules are shared between users and are not
// trusted, and `serve` answers whoever reaches its port: a real panel and a
// real page stay far below every limit here, and beyond one the host refuses
// at once with a message (a 4xx answer, a non-zero exit) instead of
// spending gigabytes or minutes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gaugehost::limits {

// --- Files ------------------------------------------------------------------
constexpr uint64_t kMaxPanelFileBytes = 1 << 20;     // a panel file (ours: 2 KB)
constexpr uint64_t kMaxScenarioFileBytes = 1 << 20;  // a scenario (ours: at most 3 KB)
constexpr uint64_t kMaxCaseFileBytes = 16 << 20;     // conformance cases or results, JSON
constexpr uint64_t kMaxModuleFileBytes = 64 << 20;   // a .gau read by the PE reader (ours: 1 MB)
constexpr uint64_t kMaxBitmapFileBytes = 64 << 20;   // one BMP file of a module's bitmaps
constexpr uint64_t kMaxTlsFileBytes = 1 << 20;       // serve --tls: a certificate chain or a key
constexpr double kMaxScenarioSeconds = 3600;         // host time of one scenario, all steps
// A flight tape is read a chunk (about a second of flight) at a time.
constexpr uint32_t kMaxTapeChunkBytes = 8 << 20;    // one chunk unpacked (ours: about 15 KB)
constexpr size_t kMaxTapeTokens = 4096;             // distinct tokens on one tape (ours: about 60)
constexpr double kMaxTapeStepSeconds = 3600;        // host time one record may pass
constexpr uint64_t kMaxTapeFileBytes = 1ull << 30;  // recording stops here (about 6 days of flight)

// --- A panel and its gauges -------------------------------------------------
constexpr int kMaxPanelSide = 8192;            // panel width or height, pixels
constexpr int64_t kMaxPanelPixels = 16777216;  // 4096 x 4096; 7680 x 2160 fits
constexpr int kMaxWindows = 64;                // windows of one panel
constexpr int kMaxGaugesPerPanel = 256;        // gauges on all its windows
constexpr int kMaxDrawnWidth = 4096;           // a gauge drawn at another width
constexpr int64_t kMaxDrawnPixels = 4194304;   // 2048 x 2048
// Every gauge of a panel, at its own size and at the size drawn, together:
// the renderer keeps a few pictures of each (the shipped panel: about 2
// million pixels).
constexpr int64_t kMaxPanelGaugePixels = 33554432;
constexpr int kMaxBitmapSide = 4096;                  // one bitmap of a module
constexpr int64_t kMaxBitmapPixels = 4194304;         // 2048 x 2048
constexpr int64_t kMaxModuleBitmapPixels = 33554432;  // all of a module's bitmaps in memory

// --- What the pilot's side can pile up in the host --------------------------
constexpr size_t kMaxFailedKeys = 64;       // failures in force at once (ours: 9 keys)
constexpr size_t kMaxTokenOverrides = 256;  // tokens set by hand at once (the model answers 57)
constexpr size_t kMaxPilotMessages = 32;    // messages for the pilot kept, the oldest go first
constexpr int kMaxStepTicks = 18 * 3600;    // one step of host time: an hour of updates

// --- `serve`: connections and requests --------------------------------------
constexpr size_t kMaxRequestHead = 16384;      // request line and headers, bytes
constexpr size_t kMaxRequestHeadLines = 64;    // the request line and its headers
constexpr int kRequestHeadSeconds = 5;         // the head, from the connection on
constexpr int kRequestSeconds = 10;            // the whole request, body included
constexpr int kIdleReadSeconds = 2;            // no data for this long closes a connection
constexpr int kWriteSeconds = 5;               // a client that takes no data for this long
constexpr size_t kMaxRequestBody = 1 << 20;    // refused before it is read
constexpr int kMaxRequestJsonDepth = 32;       // nesting of arrays and objects in a body
constexpr int kMaxConnectionsPerAddress = 16;  // a browser opens at most 6 (and a stream)
constexpr int kMaxWaitingHeads = 512;          // connections whose head is still coming
constexpr int kMaxStreams = 32;                // frame streams open at once, each a thread
constexpr int kFramesBehind = 3;               // a screen further behind skips to the present
constexpr int kSendBuffer = 16384;             // bytes the kernel holds for one client (it doubles them)
constexpr int kMaxStreamsPerAddress = 8;       // a page opens one
constexpr int kRequestThreads = 64;            // threads for everything but streams
constexpr int kMaxWaitingConnections = 64;     // accepted, waiting for a thread
constexpr int kListenBacklog = 128;            // not yet accepted, in the kernel
constexpr double kCallSeconds = 10;            // a request's wait for the panel loop
constexpr size_t kMaxQueuedTasks = 1024;       // requests waiting for the panel loop
constexpr size_t kMaxMouseClients = 64;        // pages with a mouse queue of their own
constexpr size_t kMaxClientKey = 64;           // bytes of a page's mouse queue key

// --- `serve --listen`: devices on the network --------------------------------
constexpr size_t kMaxDevices = 16;              // paired devices; the oldest idle one goes first
constexpr size_t kMaxDeviceName = 64;           // bytes of a device's name
constexpr double kPairingSeconds = 600;         // a pairing token or code stays good this long
constexpr int kPairingTriesPerMinute = 5;       // wrong tokens or codes from one address
constexpr double kPairingLockoutSeconds = 300;  // then that address is refused this long
constexpr int kPairingTriesInAll = 20;          // wrong tries in all before a pairing is withdrawn
constexpr size_t kMaxTrackedAddresses = 256;    // addresses whose wrong tries are counted

// --- `serve --watch`: rebuilding the modules --------------------------------
constexpr uint64_t kMaxBuildCacheBytes = 4 << 20;  // a build folder's CMakeCache.txt (ours: 60 KB)
constexpr size_t kMaxBuildOutputKept = 65536;      // of a failed build's output, the start, for the page

}  // namespace gaugehost::limits
