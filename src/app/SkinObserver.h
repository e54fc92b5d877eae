#pragma once
// The skin-change notifier and its receivers. A choice in the skin picker is
// announced once through the process-wide notifier; every window that shows
// the skin is a receiver and repaints its background. Everything here runs
// on the UI thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One announcement, passed by value.
struct SkinChangedParam {
    uint8_t colorFlag = 0;   // 1: a colour was chosen; 0: a picture
    uint32_t color = 0;      // ARGB, when colorFlag is 1
    std::wstring picture;    // a picture of the skin ("common/background.png") or a full path
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase;

template <typename ReturnT, typename ParamT>
class ObserverImplBase {
public:
    using Receiver = ReceiverImplBase<ReturnT, ParamT>;
    virtual void Attach(Receiver* receiver) = 0;
    virtual void Detach(Receiver* receiver) = 0;
    virtual ReturnT Publish(ParamT param) = 0;
    virtual ReturnT PublishWithReply(ParamT param) = 0;
    virtual ~ObserverImplBase() = default;
};

template <typename ReturnT, typename ParamT>
class ReceiverImplBase {
public:
    using Observer = ObserverImplBase<ReturnT, ParamT>;
    virtual ReturnT OnAttached(Observer* notifier) = 0;
    virtual void DetachAll() = 0;
    virtual ReturnT OnSkinChanged(ParamT param) = 0;
    virtual ReturnT OnSkinChangedFrom(ParamT param, Observer* notifier) = 0;
    virtual ~ReceiverImplBase() = default;
};

template <typename ReturnT, typename ParamT>
class ObserverImpl : public ObserverImplBase<ReturnT, ParamT> {
public:
    using Receiver = ReceiverImplBase<ReturnT, ParamT>;

    void Attach(Receiver* receiver) override
    {
        if (!receiver)
            return;
        m_receivers[m_count] = receiver;
        receiver->OnAttached(this);
        ++m_count;
    }
    void Detach(Receiver* receiver) override
    {
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it)
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
    }
    // A receiver may detach (or go) while the notice runs: each one is
    // called only while it is still attached.
    ReturnT Publish(ParamT param) override
    {
        for (const auto& [key, receiver] : Snapshot())
            if (IsAttached(key, receiver))
                receiver->OnSkinChanged(param);
        return ReturnT{};
    }
    ReturnT PublishWithReply(ParamT param) override
    {
        for (const auto& [key, receiver] : Snapshot())
            if (IsAttached(key, receiver))
                receiver->OnSkinChangedFrom(param, this);
        return ReturnT{};
    }
    size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::vector<std::pair<int, Receiver*>> Snapshot() const { return {m_receivers.begin(), m_receivers.end()}; }
    bool IsAttached(int key, Receiver* receiver) const
    {
        auto it = m_receivers.find(key);
        return it != m_receivers.end() && it->second == receiver;
    }

    std::map<int, Receiver*> m_receivers;
    int m_count = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl : public ReceiverImplBase<ReturnT, ParamT> {
public:
    using Observer = ObserverImplBase<ReturnT, ParamT>;

    ReceiverImpl() = default;
    ReceiverImpl(const ReceiverImpl&) = delete;
    ReceiverImpl& operator=(const ReceiverImpl&) = delete;
    // A receiver that goes leaves no pointer to itself behind.
    ~ReceiverImpl() override { DetachAll(); }

    ReturnT OnAttached(Observer* notifier) override
    {
        m_notifiers[m_count] = notifier;
        ++m_count;
        return static_cast<ReturnT>(m_count);
    }
    void DetachAll() override
    {
        auto notifiers = std::move(m_notifiers);
        m_notifiers.clear();
        for (const auto& [key, notifier] : notifiers)
            notifier->Detach(this);
    }
    ReturnT OnSkinChanged(ParamT param) override
    {
        (void)param;
        return ReturnT{};
    }
    ReturnT OnSkinChangedFrom(ParamT param, Observer* notifier) override
    {
        (void)param;
        (void)notifier;
        return ReturnT{};
    }

private:
    std::map<int, Observer*> m_notifiers;
    int m_count = 0;
};

using CSkinNotifier = ObserverImpl<int, SkinChangedParam>;
using CSkinReceiver = ReceiverImpl<int, SkinChangedParam>;

// The one notifier of the process, made on first use and never destroyed,
// so that no receiver outlives it.
CSkinNotifier& GetSkinNotifier();
