// The output the program plays through: the sound server's native protocol where a server
// answers, PortAudio otherwise (or when chosen), tried again at every start so that a server that
// comes or goes between plays is followed.
//
// Threads: as AudioOutput: start()/stop() on the GUI thread.
#include "audio/AudioOutput.h"

#include <cstdlib>
#include <string_view>

namespace brivano::audio {

namespace {

class FallbackOutput : public AudioOutput {
public:
    FallbackOutput(OutputFactory first, OutputFactory second)
        : m_factories{std::move(first), std::move(second)} {}

    bool start(RenderCallback callback, std::string* error) override {
        if (m_current)
            return fail(error, "the output is already started");
        std::string reasons;
        for (std::size_t i = 0; i < m_outputs.size(); ++i) {
            if (!m_factories[i])
                continue;
            if (!m_outputs[i])
                m_outputs[i] = m_factories[i]();
            std::string why;
            if (m_outputs[i] && m_outputs[i]->start(callback, &why)) {
                m_current = m_outputs[i].get();
                m_description = m_current->description();
                if (!reasons.empty())
                    m_description += " (in place of " + reasons + ")";
                return true;
            }
            reasons += (reasons.empty() ? "" : "; ") + why;
        }
        return fail(error, reasons.empty() ? "no sound output chosen" : reasons);
    }

    void stop() override {
        if (m_current)
            m_current->stop();
        m_current = nullptr;
    }

    std::int64_t latencyFrames() const override {
        return m_current ? m_current->latencyFrames() : 0;
    }
    // Both outputs' counts: a run may have played through each.
    std::uint64_t deviceUnderruns() const override {
        std::uint64_t sum = 0;
        for (const auto& output : m_outputs)
            sum += output ? output->deviceUnderruns() : 0;
        return sum;
    }
    std::string description() const override { return m_description; }
    std::string lostReason() const override {
        return m_current ? m_current->lostReason() : std::string();
    }

private:
    static bool fail(std::string* error, const std::string& text) {
        if (error)
            *error = text;
        return false;
    }

    std::array<OutputFactory, 2> m_factories;
    // Kept from their first start on: PortAudio's initialisation probes every device, too slow to
    // repeat at each play.
    std::array<std::unique_ptr<AudioOutput>, 2> m_outputs;
    AudioOutput* m_current = nullptr;
    std::string m_description;
};

} // namespace

std::unique_ptr<AudioOutput> makeFallbackOutput(OutputFactory first, OutputFactory second) {
    return std::make_unique<FallbackOutput>(std::move(first), std::move(second));
}

std::unique_ptr<AudioOutput> makeSystemOutput() {
    const char* chosen = std::getenv(kOutputChoiceVariable);
    const std::string_view choice = chosen ? chosen : "";
    if (choice == "portaudio")
        return makeFallbackOutput(nullptr, makePortAudioOutput);
    if (choice == "pulse")
        return makeFallbackOutput(makePulseOutput, nullptr);
    return makeFallbackOutput(makePulseOutput, makePortAudioOutput);
}

} // namespace brivano::audio
