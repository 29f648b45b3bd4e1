#pragma once
// Frames between a process and its script evaluation process
// (HScriptProcess): a 4-byte little-endian length, a kind byte, and a
// payload written with QDataStream. Both ends use one stream socket; the
// length counts the kind byte and the payload.
#include <QByteArray>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QVariantList>

#include <functional>

namespace HScriptWire {

// What a frame asks or answers.
enum Kind : char {
    // To the evaluation process.
    Evaluate = 'E',  // program, timeout ms -> Result(done, number, text)
    Compile = 'C',   // id, body, params, timeout ms -> Result(done)
    Call = 'J',      // id, arguments, timeout ms -> Result(done, number, text)
    Forget = 'F',    // ids of compiled conditions no longer used; no answer
    Collect = 'G',   // collect garbage; no answer
    Publish = 'P',   // global name, method names; no answer
    Unpublish = 'U', // global name; no answer
    HostReply = 'H', // the value a host call gave
    // From the evaluation process.
    Ready = 'Y', // its engine is built: sent once, before any other frame
    Result = 'R',
    HostCall = 'K', // global name, method, arguments -> HostReply(value)
};

// A larger frame is refused by the reader: the peer is then treated as
// broken. Programs are bounded far below it (HPyExpr::MaxProgramChars);
// what a script hands to a host object is held to it.
constexpr int MaxFrameBytes = 64 << 20;

enum class Status { Read, TimedOut, Closed, Refused };

// Writes one frame in whole; false when the peer is gone. Never raises
// SIGPIPE.
bool writeFrame(int fd, char kind, const QByteArray &payload);
// Reads one frame, waiting no longer than `deadline`.
Status readFrame(int fd, const QDeadlineTimer &deadline, char &kind, QByteArray &payload);

// ---- A host call's arguments ----
// Written flat: a count, then per argument a tag and a plain value (null,
// boolean, number or text), never a list or map. The side that serves the
// call reads them without recursion and refuses anything else, so no
// nesting a script builds reaches its stack.

// More arguments than any published method takes.
constexpr int MaxHostArguments = 16;

enum ArgumentTag : quint8 { NullArgument = 0, BoolArgument = 1, NumberArgument = 2, TextArgument = 3 };

// False when a value is none of the plain kinds or there are too many.
bool writeArguments(QDataStream &out, const QVariantList &args);
// False (and `args` empty) on a count past MaxHostArguments, an unknown
// tag or a stream that ends early.
bool readArguments(QDataStream &in, QVariantList &args);

// Streams with the one version both ends use.
inline void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_12);
}

// The bytes that write puts on a prepared stream: a frame's payload.
inline QByteArray streamed(const std::function<void(QDataStream &)> &write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    prepare(out);
    write(out);
    return bytes;
}

} // namespace HScriptWire
