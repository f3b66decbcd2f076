// Time-stretched song audio: one Ogg Vorbis stem decoded on a thread of its own, slowed
// down with its pitch kept, and fed into an audio stream that the default mixer plays
// like any other (for practice at reduced speed). Times are song time: a second of the
// song lasts 1 / speed seconds when played.
// Depends on Allegro's audio add-on (streams, threads), libvorbisfile and SoundTouch.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

struct SVL_STRETCHED_STREAM;

// Opens the Ogg Vorbis file at `path` to play at `speed` (above 0, at most 1) with its
// pitch kept; the stream comes stopped and not attached, its buffers filling at once.
// Null when the file cannot be read as Ogg Vorbis, or the speed is out of range. Free
// with svl_destroy_stretched_stream.
SVL_STRETCHED_STREAM *svl_create_stretched_stream(const char *path, double speed);

// Stops the feeding thread and destroys the audio stream and the record. Accepts null.
void svl_destroy_stretched_stream(SVL_STRETCHED_STREAM *stretched);

// The audio stream to attach, start, stop and set the gain of; owned by the record and
// valid until it is destroyed. Seek it only with svl_seek_stretched_stream.
ALLEGRO_AUDIO_STREAM *svl_get_stretched_stream_audio(const SVL_STRETCHED_STREAM *stretched);

// Moves to `seconds` of song time. A stopped stream lets go of what it had buffered; a
// playing one still plays that first. False when the file cannot seek there.
bool svl_seek_stretched_stream(SVL_STRETCHED_STREAM *stretched, double seconds);

// Song time of the next sample the stream will be fed (ahead of what is heard by what
// the stream has buffered), in seconds; at most the length.
double svl_get_stretched_stream_position(const SVL_STRETCHED_STREAM *stretched);

// Song time of the oldest sample still waiting in the stream's buffers: where a stopped
// stream starts playing, in seconds.
double svl_get_stretched_stream_queued_position(const SVL_STRETCHED_STREAM *stretched);

// The stem's length in song time, in seconds; 0 when it cannot be told.
double svl_get_stretched_stream_length(const SVL_STRETCHED_STREAM *stretched);
