// Segment chaining: a file of several complete ADPCM streams in a row plays
// as one stream. When the decoder has produced all samples of a segment, the
// bytes of the end block up to the next header are dropped from the input
// ring and the decoder restarts on the new header; the output goes on.
#pragma once

#include "title/media/stream_records.h"
#include "title/media/entries/files_streams.h"

// cdecl (handle); the caller removes the argument.
#define TITLE_MEDIA_STREAM_CHAIN_FUNCTIONS(FN) FN(stream_chain_next_segment, CDECL, 1)
TITLE_MEDIA_STREAM_CHAIN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_stream_chain_functions;
