// The YM3812 (OPL2) FM chip's registers, by the names of the chip's own documents:
// the bases the demo, the song tool and the tests write, and the fields in them.
// Per-operator registers are a base plus the operator's offset, per-channel ones a
// base plus the channel (0 to 8).
#pragma once

// Chip-wide registers.
constexpr int kOplTest = 0x01;                  // bit 5 enables the waveform select
constexpr int kOplWaveformSelectEnable = 0x20;  // in kOplTest
constexpr int kOplCsmKeySplit = 0x08;  // composite-sine mode (bit 7), keyboard split (bit 6)
constexpr int kOplRhythm = 0xBD;       // tremolo and vibrato depth, rhythm mode and drums

// Per operator: base + operator offset.
constexpr int kOplCharacter = 0x20;       // tremolo, vibrato, sustaining, key scaling, multiplier
constexpr int kOplLevel = 0x40;           // key scale level (bits 7-6), attenuation (5-0)
constexpr int kOplAttackDecay = 0x60;     // attack rate (bits 7-4), decay rate (3-0)
constexpr int kOplSustainRelease = 0x80;  // sustain level (bits 7-4), release rate (3-0)
constexpr int kOplWaveform = 0xE0;        // waveform (bits 1-0)

// Per channel: base + channel.
constexpr int kOplFrequency = 0xA0;  // F-number bits 7-0
constexpr int kOplKeyBlock = 0xB0;   // key-on, block, F-number bits 9-8
constexpr int kOplFeedback = 0xC0;   // feedback (bits 3-1), connection of the operators (0)

// The last register of the chip; a sweep over every register ends here.
constexpr int kOplLastRegister = 0xF5;

// Bits of kOplCharacter.
constexpr int kOplTremolo = 0x80;
constexpr int kOplVibrato = 0x40;
constexpr int kOplSustaining = 0x20;  // the envelope holds at the sustain level while keyed on
constexpr int kOplKeyScaling = 0x10;  // envelope rates scale with the key
constexpr int kOplMultiplierMask = 0x0F;

// Fields of kOplKeyBlock: key-on (bit 5), block or octave (bits 4-2), the top two
// bits of the 10-bit F-number (bits 1-0).
constexpr int kOplKeyOn = 0x20;
constexpr int kOplBlockShift = 2;
constexpr int kOplBlockMask = 0x07;  // after the shift
constexpr int kOplFnumberHighMask = 0x03;
constexpr int kOplFnumberLowBits = 8;  // F-number bits in kOplFrequency

// Operator 2 (the carrier) of a channel sits this far above operator 1 (the modulator).
constexpr int kOplCarrierOffset = 3;
