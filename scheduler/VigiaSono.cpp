#include "VigiaSono.h"

#include <QDBusConnection>
#include <QDBusError>

TVigiaSono::TVigiaSono(QObject* pai) : QObject(pai) {}

TVigiaSono::~TVigiaSono() {
    if (m_ativa)
        QDBusConnection::systemBus().disconnect(SERVICO, CAMINHO, INTERFACE,
                                                QStringLiteral("PrepareForSleep"), this,
                                                SLOT(preparaParaDormir(bool)));
}

bool TVigiaSono::inicia(QString* motivo) {
    // DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus (a test's stand-in).
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        if (motivo)
            *motivo = bus.lastError().message();
        return false;
    }
    // Named by the login manager's well-known name: the bus delivers the
    // signal of its owner only, also when it starts later or restarts.
    m_ativa = bus.connect(SERVICO, CAMINHO, INTERFACE, QStringLiteral("PrepareForSleep"), this,
                          SLOT(preparaParaDormir(bool)));
    if (!m_ativa && motivo)
        *motivo = bus.lastError().message();
    return m_ativa;
}

void TVigiaSono::preparaParaDormir(bool dormindo) {
    if (!dormindo)
        emit retomou();
}
