// The common message header and the message type numbers. Every message and every snapshot
// starts with this 12-byte header; all fields are in host byte order and are read and written
// with memcpy at the offsets below, never through a struct laid over the buffer.
//
//   offset 0  4 bytes  reserved for the transport
//   offset 4  2 bytes  BlockSize: size of the message (low 16 bits of the size)
//   offset 6  2 bytes  Source: number of the sending process
//   offset 8  2 bytes  SizeHigh: the size above 16 bits (0 for every message below 64 KiB)
//   offset 10 1 byte   Type (MessageType)
//   offset 11 1 byte   reserved
//
// A snapshot part may be up to 1048575 bytes, which the 16-bit BlockSize cannot hold; the
// otherwise unused bytes 8 and 9 carry the rest, so GetMsgSize always gives the true size and
// a message below 65536 bytes is laid out exactly as with BlockSize alone.
#pragma once

#include <cstdint>
#include <cstring>

namespace zenkor {

enum MessageType : int8_t {
    MT_NULL_0 = 0,
    MT_NULL_1 = 1,
    MT_DBGMESSAGE = 2,
    MT_DBGSETTINGS = 3,
    MT_PID = 4,
    MT_FORMULA = 5,
    MT_FORMULASTATES = 6,
    MT_VARIABLES = 7,
    MT_QUEUES = 8,
    MT_QUALITY = 9,
    MT_SEND_SOLUTION = 10,  // answer to MT_QUALITY: send the values
    MT_SOLUTION = 11,
    MT_VARNAME = 12,
    MT_SEND_TASK = 13,      // also the type of a task block
    MT_STOP = 14,           // answer to MT_QUALITY: nothing wanted
    MT_SEND_STATISTICS = 15,
    MT_STATISTICS = 16,
    MT_LB_REQUEST = 17,
    MT_LB_INFORM = 18,
    MT_TERMINATEMARK = 19,
    MT_TIDS = 20,
    MT_RESET = 21,
    MT_CLUSTERINFO = 22,
    MT_VALUES = 23,
    MT_END = 24
};

constexpr int MESSAGE_TYPE_COUNT = 25;
// Names of the message types, indexed by the number ("(MT_NULL_0)", ..., "(MT_END)").
extern const char* const MessageTypeStrings[MESSAGE_TYPE_COUNT];

constexpr int MSG_HEADER_SIZE = 12;
constexpr int MSG_BLOCKSIZE_OFFSET = 4;
constexpr int MSG_SOURCE_OFFSET = 6;
constexpr int MSG_SIZEHIGH_OFFSET = 8;
constexpr int MSG_TYPE_OFFSET = 10;

constexpr int MSG_BUFFER_SIZE = 1048576;  // every packer writes into at least this much
constexpr int MSG_MAX_SIZE = 1048575;     // larger packed sizes end the program

static_assert(MSG_BLOCKSIZE_OFFSET + 2 <= MSG_SOURCE_OFFSET);
static_assert(MSG_SOURCE_OFFSET + 2 <= MSG_SIZEHIGH_OFFSET);
static_assert(MSG_SIZEHIGH_OFFSET + 2 <= MSG_TYPE_OFFSET);
static_assert(MSG_TYPE_OFFSET + 1 < MSG_HEADER_SIZE);
static_assert(MSG_MAX_SIZE < (1 << 20) && MSG_BUFFER_SIZE == MSG_MAX_SIZE + 1);

// Little field helpers: memcpy at an offset, in host byte order.
template <class T>
inline T ReadField(const unsigned char* buffer, int offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}
template <class T>
inline void WriteField(unsigned char* buffer, int offset, T value) {
    std::memcpy(buffer + offset, &value, sizeof value);
}

inline int GetMsgType(const unsigned char* message) {
    return ReadField<int8_t>(message, MSG_TYPE_OFFSET);
}
inline void SetMsgType(unsigned char* message, MessageType type) {
    WriteField<int8_t>(message, MSG_TYPE_OFFSET, type);
}
inline int GetMsgSource(const unsigned char* message) {
    return ReadField<uint16_t>(message, MSG_SOURCE_OFFSET);
}
inline void SetMsgSource(unsigned char* message, int source) {
    WriteField<uint16_t>(message, MSG_SOURCE_OFFSET, static_cast<uint16_t>(source));
}
// The 16-bit BlockSize field alone.
inline int GetMsgBlockSize(const unsigned char* message) {
    return ReadField<uint16_t>(message, MSG_BLOCKSIZE_OFFSET);
}
// The true size: BlockSize plus the high part in bytes 8 and 9.
inline int GetMsgSize(const unsigned char* message) {
    return static_cast<int>(ReadField<uint16_t>(message, MSG_BLOCKSIZE_OFFSET)) |
           (static_cast<int>(ReadField<uint16_t>(message, MSG_SIZEHIGH_OFFSET)) << 16);
}
// Writes BlockSize (low 16 bits) and the high part; size must be 0..MSG_MAX_SIZE.
inline void SetMsgSize(unsigned char* message, int size) {
    WriteField<uint16_t>(message, MSG_BLOCKSIZE_OFFSET, static_cast<uint16_t>(size & 0xFFFF));
    WriteField<uint16_t>(message, MSG_SIZEHIGH_OFFSET, static_cast<uint16_t>(size >> 16));
}

}  // namespace zenkor
