/*
 * Reads the user IR bank, applies IR selection to both audio chains, and keeps track of retired IR
 * loader threads. Paths and names are listed in bank order. Each selection change goes to the left
 * and right chains alike, followed by an async update and a refresh of the modified state. A
 * retired loader is cancelled and kept in a bounded list. The oldest entries are joined once the
 * list overflows, and finished ones are reaped on every retirement. joinRetiredLoaders empties the
 * list, cancelling and joining whatever remains.
 */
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
    // Only the left chain is read; the selectors below always set both chains to the same cabinet
    // and index.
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

void KestrumAmpAudioProcessor::retireUserIRLoader (std::unique_ptr<std::thread> loader, std::shared_ptr<std::atomic<bool>> cancelToken,
                                                   std::shared_ptr<std::atomic<bool>> finishedToken)
{
    // Cancellation is raised even when there is no thread to keep.
    if (cancelToken != nullptr)
        cancelToken->store (true);

    // A null or non-joinable thread is not stored, so every stored entry can be joined.
    if (loader == nullptr || ! loader->joinable())
        return;

    // Overflowed loaders are collected under the mutex and joined after it is released, so a slow
    // join never holds retireMutex.
    std::vector<RetiredLoader> overflow;
    {
        const std::lock_guard<std::mutex> lock (retireMutex);
        retiredLoaders.push_back ({ std::move (loader), std::move (cancelToken), std::move (finishedToken) });
        // Beyond the bound the oldest go; each was cancelled, so it ends at its next check.
        while (retiredLoaders.size() > maxRetiredLoaders)
        {
            overflow.push_back (std::move (retiredLoaders.front()));
            retiredLoaders.erase (retiredLoaders.begin());
        }
    }
    for (auto& old : overflow)
        old.thread->join();
    reapFinishedLoaders();
}

void KestrumAmpAudioProcessor::reapFinishedLoaders()
{
    std::vector<RetiredLoader> finished;
    {
        const std::lock_guard<std::mutex> lock (retireMutex);
        for (auto it = retiredLoaders.begin(); it != retiredLoaders.end();)
        {
            // An entry without a finished token is never reaped here; it leaves only through
            // overflow or joinRetiredLoaders.
            if (it->finished != nullptr && it->finished->load())
            {
                finished.push_back (std::move (*it));
                it = retiredLoaders.erase (it);
            }
            else
                ++it;
        }
    }
    // The flag is raised as the thread ends: these joins return at once.
    for (auto& loader : finished)
        loader.thread->join();
}

size_t KestrumAmpAudioProcessor::getRetiredLoaderCount()
{
    const std::lock_guard<std::mutex> lock (retireMutex);
    return retiredLoaders.size();
}

void KestrumAmpAudioProcessor::joinRetiredLoaders()
{
    std::vector<RetiredLoader> loaders;
    {
        const std::lock_guard<std::mutex> lock (retireMutex);
        // Swapping empties the shared list under the lock, so cancelling and joining happen
        // without it.
        loaders.swap (retiredLoaders);
    }

    for (auto& loader : loaders)
        if (loader.cancel != nullptr)
            loader.cancel->store (true);

    for (auto& loader : loaders)
        if (loader.thread->joinable())
            loader.thread->join();
}
