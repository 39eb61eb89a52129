// SPDX-License-Identifier: MIT
// Standard MIDI File reader and writer.
//
// The program configures the library through process-wide hook pointers and
// switches, then calls mfread() or mfwrite(). The reader pulls every byte
// through Mf_getc (or blocks through Mf_getblock) and reports each chunk and
// event through the event hooks (a null hook means "not interested"). The
// writer puts every byte through Mf_putc, or, with Mf_putc set to
// mf_streamputc, builds each track in memory and writes it to Mf_outstream
// whole; it asks Mf_wtrack for the events of each track. Every fatal
// condition goes through mferror(): Mf_error gets the text, then the process
// exits with status 1. The library never opens or closes a stream.
// A meta event of a fixed-size kind (sequence number, end of track, tempo,
// SMPTE offset, time and key signature) whose length is not its kind's, and
// an end of track that is not the last event of its chunk, reach the program
// through Mf_metamisc with their bytes as they are.
#ifndef MIDIFILE_H
#define MIDIFILE_H

#include <cstddef>
#include <cstdio>

// Non-zero (the default): the programs and this library take their fast
// paths for the plain, common cases (the writer's tracks built in memory,
// compiled line formats, whole channel-message lines, remembered time
// bases). 0 sends every case down the general path, which gives the same
// results: tests compare the two.
extern int Fast_paths;

// Hook table, in storage order.
extern int (*Mf_getc)();
extern void (*Mf_error)(const char *msg);
extern void (*Mf_header)(int format, int ntrks, int division);
extern void (*Mf_starttrack)();
extern void (*Mf_endtrack)();
extern void (*Mf_on)(int chan, int key, int vel);
extern void (*Mf_off)(int chan, int key, int vel);
extern void (*Mf_pressure)(int chan, int key, int pressure);
extern void (*Mf_parameter)(int chan, int control, int value);
extern void (*Mf_pitchbend)(int chan, int lsb, int msb);
extern void (*Mf_program)(int chan, int program);
extern void (*Mf_chanpressure)(int chan, int pressure);
extern void (*Mf_sysex)(int leng, char *msg);
extern void (*Mf_arbitrary)(int leng, char *msg);
extern void (*Mf_metamisc)(int type, int leng, char *msg);
extern void (*Mf_seqnum)(int num);
extern void (*Mf_eot)();
extern void (*Mf_smpte)(int hr, int mn, int se, int fr, int ff);
extern void (*Mf_tempo)(long tempo);
extern void (*Mf_timesig)(int nn, int dd, int cc, int bb);
extern void (*Mf_keysig)(int sf, int mi);
extern void (*Mf_sqspecific)(int leng, char *msg);
extern void (*Mf_text)(int type, int leng, char *msg);
extern int (*Mf_putc)(unsigned char c);
extern int (*Mf_wtrack)(int trackno);
extern int (*Mf_wtempotrack)(int trackno);
// Reader: a fault it reads past (a variable-length number of more than 4
// bytes); the read goes on. Called when the fault has been read.
extern void (*Mf_warning)(const char *msg);

// A block hook for the reader in place of Mf_getc: it fills buf with up to
// `size` bytes of the file and returns how many, 0 at the end. The reader
// asks for a block only when it needs a byte and has none left, so a hook
// meets the end (or a failure) at the same byte as a byte hook would.
extern size_t (*Mf_getblock)(unsigned char *buf, size_t size);
// Bytes of the file the reader has taken so far in this mfread(), through
// either hook: the offset of the next byte it will take.
long mf_bytes_taken();

// Settings and shared state.
extern int Mf_nomerge;   // reader: non-zero merges SysEx continuation packets
extern long Mf_currtime; // reader: absolute tick of the event being reported
extern int Mf_RunStat;   // writer: non-zero writes running status

// Reader.
void mfread();
void midifile();

// The library's only fatal exit: Mf_error(msg) if set, then exit(1).
[[noreturn]] void mferror(const char *msg);

// The library's byte hook for an output stream: with Mf_putc ==
// mf_streamputc and Mf_outstream set, each track is built in memory and
// written with one call (the same bytes).
extern FILE *Mf_outstream;
int mf_streamputc(unsigned char c);
// Writes what the track in hand holds as the byte-wise writer would have
// left it (on a stream that can seek: the track so far, its length 0; on a
// pipe: nothing). Runs at exit; a harness that stops a run by other means
// calls it.
void mf_flush_held();

// Writer. All bytes go through Mf_putc; `fp` is used only to tell and seek.
// When it cannot seek (a pipe) or appends whatever the position (O_APPEND),
// each track is held in memory until its length is known, and the bytes are
// the same.
void mfwrite(int format, int ntracks, int division, FILE *fp);
void mf_w_header_chunk(int format, int ntracks, int division);
void mf_w_track_chunk(int which_track, FILE *fp, int (*wtrack)(int));
// Gives the count of data bytes; -1, with nothing written, for a channel
// above 15.
int mf_w_midi_event(unsigned long delta_time, unsigned int type, unsigned int chan,
                    unsigned char *data, unsigned long size);
int mf_w_meta_event(unsigned long delta_time, unsigned char type, unsigned char *data,
                    unsigned long size);
int mf_w_sysex_event(unsigned long delta_time, unsigned char *data, unsigned long size);
void mf_w_tempo(unsigned long delta_time, unsigned long tempo);
void WriteVarLen(unsigned long value);
void write32bit(unsigned long data);
void write16bit(int data);
int eputc(unsigned char c);

#endif
