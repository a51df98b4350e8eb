#pragma once

#include "service/service_options.h"

#include <QObject>

#include <memory>

namespace Velmora::Service {

class AccountStore;
class AccountService;
class AiRoutes;
class HttpFrontEnd;

/// The whole service in one object: the account store, the account and sign-in routes, the AI
/// targets with their backend, and the HTTP front end they answer through.
class VelmoraService : public QObject {
    Q_OBJECT
public:
    using LogSink = std::function<void(const QString& line)>;

    VelmoraService(ServiceOptions options, LogSink log, QObject* parent = nullptr);
    ~VelmoraService() override;

    /// Opens the data folder, makes the backend and listens. On failure gives false and the
    /// reason in `error`.
    bool start(QString* error);
    /// The address clients use, once started.
    QString baseUrl() const;
    /// What the service says about itself when it starts, one line each.
    QStringList summary() const;

    /// Stops as HttpFrontEnd::stop does, with the configured grace; emits stopped() when done.
    void stop();

Q_SIGNALS:
    void stopped();

private:
    ServiceOptions m_options;
    LogSink m_log;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<AiRoutes> m_ai;
    HttpFrontEnd* m_frontEnd = nullptr;
    quint16 m_port = 0;
};

} // namespace Velmora::Service
