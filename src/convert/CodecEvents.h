// The routing of the conversion codecs' notifications to the two conversion directions.
#pragma once

namespace tb {

class EventLink;
class Mp3ToWavConversion;
class TGogoTea;
class TXaudioPlayer;
class WavToMp3Conversion;

// Routes the conversion decoder's notifications to the MPEG-to-WAV conversion, for as long as
// the link lives.
void ConnectDecoderEvents(EventLink &link, TXaudioPlayer &decoder, Mp3ToWavConversion &conversion);
// Routes the encoder's reports to the WAV-to-MP3 conversion, for as long as the link lives.
void ConnectEncoderEvents(EventLink &link, TGogoTea &encoder, WavToMp3Conversion &conversion);

} // namespace tb
