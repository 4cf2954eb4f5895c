#include "CabIRSlot.h"

CabIRSlot::CabIRSlot() = default;
CabIRSlot::~CabIRSlot() = default;

void CabIRSlot::configure (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
}

void CabIRSlot::prepare (int index)
{
    factoryIndex = std::max (1, index);
    requestFlag = false;
}

void CabIRSlot::reset()
{
    requestFlag = false;
}

void CabIRSlot::process (const juce::dsp::ProcessContextReplacing<float>&) noexcept
{
}

void CabIRSlot::processPendingRequests()
{
    freeRetiredEngines();
    requestFlag = false;
}

std::unique_ptr<CabIREngine> CabIRSlot::createFactoryIREngine (int)
{
    return {};
}

std::unique_ptr<CabIREngine> CabIRSlot::createUserIREngine (int)
{
    return {};
}

void CabIRSlot::publishPendingEngine (std::unique_ptr<CabIREngine>)
{
}

void CabIRSlot::freeRetiredEngines()
{
}

void CabIRSlot::setFactoryIndex (int index)
{
    const auto clamped = std::max (1, index);

    if (factoryIndex.exchange (clamped) != clamped)
        requestFlag = true;
}

void CabIRSlot::selectFactory()
{
    userIndex = 0;
    selectionCounter.fetch_add (1);
    requestFlag = true;
}

void CabIRSlot::selectUser (int index)
{
    userIndex = index;
    selectionCounter.fetch_add (1);
    requestFlag = true;
}
