#pragma once
// Note letters as German musicians read them: B natural is "H" and B flat is "B";
// key names add "is" for a sharp and "es" for a flat ("Fis", "Es", "As").

#include <string>
#include <string_view>

namespace harmony {

// How note letters are written: the English letters, or the German ones.
enum class NoteNaming { English, German };

// A key's tonic spelled in English ("Bb", "F#", "B") written as a German key name
// ("B", "Fis", "H"). A text that is not a note name (a letter A–G with at most two
// '#' or 'b') comes back unchanged. [any thread]
std::string german_key_tonic(std::string_view english);

// A chord name in English letters ("B7", "Bbm/D", "G/B") with its root and slash bass
// written in German letters ("H7", "Bm/D", "G/H"); the quality and the other letters
// are kept. [any thread]
std::string german_chord_letters(std::string_view english);

}  // namespace harmony
