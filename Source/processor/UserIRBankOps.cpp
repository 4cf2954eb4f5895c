#include "KestrumAmpAudioProcessor.h"

juce::StringArray KestrumAmpAudioProcessor::getUserIRPaths() const
{
    juce::StringArray paths;
    for (const auto& ir : *userIRBank.get())
        paths.add (ir.path);
    return paths;
}

juce::StringArray KestrumAmpAudioProcessor::getUserIRNames() const
{
    juce::StringArray names;
    for (const auto& ir : *userIRBank.get())
        names.add (ir.name);
    return names;
}

void KestrumAmpAudioProcessor::installUserIRBank (std::vector<AmpCore::UserIRBank::IR>&& records)
{
    AmpCore::storeUserIRBank (userIRBank, std::move (records));
    requestAsyncUpdate();
    updateUserIRModified();
}

int KestrumAmpAudioProcessor::getUserIRIndex (int cabinet) const
{
    return leftChain.getUserIRIndex (cabinet);
}

void KestrumAmpAudioProcessor::selectFactoryIR (int cabinet)
{
    leftChain.selectFactoryIR (cabinet);
    rightChain.selectFactoryIR (cabinet);
    requestAsyncUpdate();
    updateUserIRModified();
}

void KestrumAmpAudioProcessor::selectUserIR (int cabinet, int userIndex)
{
    leftChain.selectUserIR (cabinet, userIndex);
    rightChain.selectUserIR (cabinet, userIndex);
    requestAsyncUpdate();
    updateUserIRModified();
}

void KestrumAmpAudioProcessor::retireUserIRLoader (std::unique_ptr<std::thread> loader, std::shared_ptr<std::atomic<bool>> cancelToken)
{
    if (cancelToken != nullptr)
        cancelToken->store (true);

    if (loader == nullptr || ! loader->joinable())
        return;

    const std::lock_guard<std::mutex> lock (retireMutex);
    retiredLoaderCancelFlags.push_back (std::move (cancelToken));
    retiredLoaderThreads.push_back (std::move (loader));
}

void KestrumAmpAudioProcessor::joinRetiredLoaders()
{
    std::vector<std::unique_ptr<std::thread>> threads;
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    {
        const std::lock_guard<std::mutex> lock (retireMutex);
        threads.swap (retiredLoaderThreads);
        flags.swap (retiredLoaderCancelFlags);
    }

    for (auto& flag : flags)
        if (flag != nullptr)
            flag->store (true);

    for (auto& thread : threads)
        if (thread != nullptr && thread->joinable())
            thread->join();
}
