/*
 * Turns brivano-render's argument list into RenderOptions and holds the usage text.
 * parseRenderOptions walks the arguments once, sorting them into flags, options with a value and a
 * single input path, and checks each value with parseNumber, parseInt or parseTime, each of which
 * needs the whole text to parse. The first problem stops parsing and is reported through the error
 * string; checks that involve two options, the choice of format and the --float rule run after the
 * loop.
 */
#include "RenderCommandLine.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace brivano::render {

const char* const kRenderUsage =
    "usage: brivano-render INPUT -o OUTPUT [--tempo PERCENT] [--pitch SEMITONES]\n"
    "                      [--cents CENTS] [--volume 0-100] [--pan -10..10]\n"
    "                      [--eq P0,P1,...,P7] [--from TIME] [--to TIME] [--repeat N]\n"
    "                      [--format wav|flac|mp3|opus] [--float] [--quick]\n"
    "                      [--engine standard|finer] [--threads N]\n"
    "\n"
    "Renders INPUT through the player's engine to a stereo file of the type OUTPUT's extension\n"
    "names (.wav, .flac, .mp3 or .opus; another extension gives WAV), or the type --format\n"
    "names: WAV 16-bit PCM at 44100 Hz (--float: 32-bit float, which keeps levels above full\n"
    "scale), FLAC 16-bit, MP3 at 192 kbit/s, Opus at 128 kbit/s.\n"
    "  --tempo     tempo change in percent, -75 to 75\n"
    "  --pitch     pitch shift in semitones, -11 to 11\n"
    "  --cents     fine pitch shift in cents, -95 to 95\n"
    "  --volume    0 to 100 (default 100)\n"
    "  --pan       -10 (left) to 10 (right), default 0\n"
    "  --eq        eight equaliser slider positions 0 to 19 (gain = position - 9 dB) for the\n"
    "              bands at 30, 64, 115, 250, 560, 1000, 2000 and 3000 Hz\n"
    "  --from/--to the passage to render, in seconds or m:ss (default: the whole file)\n"
    "  --repeat    how many times the passage is played (default 1)\n"
    "  --quick     the stretcher's quicker search (about twice as fast, slightly rougher)\n"
    "  --engine    the stretcher: standard (the default) or finer (clearer at slow speeds\n"
    "              and on chords, several times the work)\n"
    "  --threads   how many parts of a long stretched render are made side by side\n"
    "              (default: one per processor core)\n";

namespace {

// Accepts only text that from_chars reads to its end as a finite double, so "1.5" passes while "
// 1.5", "+1.5", "1.5s", "inf" and "nan" give nothing.
std::optional<double> parseNumber(const std::string& text) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The same rule for int: a value beyond int's range makes from_chars report an error and gives
// nothing, as do "5.0" and "+5".
std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseTime(const std::string& text) {
    const auto colon = text.find(':');
    // Without a colon the text is plain non-negative seconds, e.g. "90" gives 90.
    if (colon == std::string::npos) {
        const auto seconds = parseNumber(text);
        if (!seconds || *seconds < 0.0)
            return std::nullopt;
        return seconds;
    }
    // E.g. "1:30.25" splits into 1 and "30.25", whose first two characters are digits, giving
    // 90.25; "1:5", "1:-5", "1:2:3" and "1:75" all give nothing.
    const auto minutes = parseInt(text.substr(0, colon));
    const std::string rest = text.substr(colon + 1);
    // Seconds as two digits, with an optional fraction.
    if (!minutes || *minutes < 0 || rest.size() < 2 || rest.find(':') != std::string::npos ||
        rest.find_first_not_of("0123456789") < 2)
        return std::nullopt;
    // Two digits can still read as 60 to 99, and "305" reads as 305, so the range check below
    // rejects them.
    const auto seconds = parseNumber(rest);
    if (!seconds || *seconds >= 60.0)
        return std::nullopt;
    return *minutes * 60.0 + *seconds;
}

// A repeated option overwrites its earlier value; the format is settled only after every argument
// is seen, so --format wins over OUTPUT's extension wherever it appears.
std::optional<RenderOptions> parseRenderOptions(const std::vector<std::string>& args,
                                                std::string* error) {
    RenderOptions o;
    std::optional<OutputFormat> explicitFormat;
    auto fail = [error](const std::string& why) -> std::optional<RenderOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help returns at once with what was parsed so far and skips the final checks; an error in
        // an earlier argument still wins.
        if (a == "-h" || a == "--help") {
            o.help = true;
            return o;
        }
        if (a == "--float" || a == "--quick") {
            (a == "--float" ? o.floatOutput : o.quick) = true;
            continue;
        }
        // Anything not starting with '-', and a lone '-', is the input path; a second such
        // argument is an error.
        if (a.empty() || a[0] != '-' || a == "-") {
            if (!o.input.empty())
                return fail("more than one input file: " + a);
            o.input = a;
            continue;
        }
        if (i + 1 >= args.size())
            return fail(a + " needs a value");
        // The value is taken whatever it looks like, so negative values such as --pan -5 are not
        // mistaken for options.
        const std::string& v = args[++i];
        auto ranged = [&](double lo, double hi) -> std::optional<double> {
            const auto n = parseNumber(v);
            if (!n || *n < lo || *n > hi)
                return std::nullopt;
            return n;
        };
        if (a == "-o" || a == "--output") {
            o.output = v;
        } else if (a == "--tempo") {
            const auto n = ranged(-75.0, 75.0);
            if (!n)
                return fail("--tempo takes a percentage from -75 to 75, not " + v);
            o.tempoPercent = *n;
        } else if (a == "--pitch") {
            const auto n = ranged(-11.0, 11.0);
            if (!n)
                return fail("--pitch takes semitones from -11 to 11, not " + v);
            o.pitchSemitones = *n;
        } else if (a == "--cents") {
            const auto n = ranged(-95.0, 95.0);
            if (!n)
                return fail("--cents takes cents from -95 to 95, not " + v);
            o.cents = *n;
        } else if (a == "--volume") {
            const auto n = parseInt(v);
            if (!n || *n < 0 || *n > 100)
                return fail("--volume takes a whole number from 0 to 100, not " + v);
            o.volume = *n;
        } else if (a == "--pan") {
            const auto n = parseInt(v);
            if (!n || *n < -10 || *n > 10)
                return fail("--pan takes a whole number from -10 to 10, not " + v);
            o.pan = *n;
        } else if (a == "--eq") {
            std::array<int, 8> positions{};
            std::istringstream in(v);
            std::string item;
            int count = 0;
            while (std::getline(in, item, ',')) {
                const auto n = parseInt(item);
                // The count is checked before the store, so a ninth item cannot index past the
                // array.
                if (count >= 8 || !n || *n < 0 || *n > 19)
                    return fail("--eq takes eight positions from 0 to 19, not " + v);
                positions[static_cast<std::size_t>(count++)] = *n;
            }
            // getline yields no empty item after a trailing comma, so "0,1,2,3,4,5,6,7," would
            // count eight without the back() test; an empty value already fails count != 8, so
            // back() is never reached on it.
            if (count != 8 || v.back() == ',')
                return fail("--eq takes eight positions from 0 to 19, not " + v);
            o.eq = positions;
        } else if (a == "--from" || a == "--to") {
            const auto t = parseTime(v);
            if (!t)
                return fail(a + " takes a time in seconds or m:ss, not " + v);
            (a == "--from" ? o.fromSeconds : o.toSeconds) = *t;
        } else if (a == "--format") {
            const auto f = outputFormatNamed(v);
            if (!f)
                return fail("--format takes wav, flac, mp3 or opus, not " + v);
            explicitFormat = f;
        } else if (a == "--engine") {
            if (v != "standard" && v != "finer")
                return fail("--engine takes standard or finer, not " + v);
            o.finer = v == "finer";
        } else if (a == "--threads") {
            const auto n = parseInt(v);
            if (!n || *n < 1 || *n > 8)
                return fail("--threads takes a count from 1 to 8, not " + v);
            o.threads = *n;
        } else if (a == "--repeat") {
            const auto n = parseInt(v);
            if (!n || *n < 1 || *n > 10000)
                return fail("--repeat takes a count from 1 to 10000, not " + v);
            o.repeat = *n;
        } else {
            return fail("unknown option " + a);
        }
    }
    if (o.input.empty())
        return fail("no input file");
    if (o.output.empty())
        return fail("no output file (-o OUTPUT.wav)");
    // This is checked only when both are given; both are checked against the file's length at
    // render time.
    if (o.fromSeconds && o.toSeconds && *o.toSeconds <= *o.fromSeconds)
        return fail("--to must come after --from");
    // An explicit --format comes first, then what outputFormatOf finds in the output name, then
    // WAV.
    o.format = explicitFormat.value_or(outputFormatOf(o.output).value_or(OutputFormat::Wav));
    // This is checked after the format is final, so --float with "out.flac" fails even when
    // --float came first.
    if (o.floatOutput && o.format != OutputFormat::Wav)
        return fail("--float is for WAV output only");
    return o;
}

} // namespace brivano::render
