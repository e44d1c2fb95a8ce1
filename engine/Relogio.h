#pragma once

#include <QDateTime>

/// The clock, injected where a rule depends on the date and time.
class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual QDateTime agora() const = 0;
};

class TRelogioSistema : public IRelogio {
public:
    QDateTime agora() const override { return QDateTime::currentDateTime(); }
};
