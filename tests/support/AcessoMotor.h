#pragma once

#include "Motor.h"

/// The engine's fields as a cycle sees them, for tests that set a setting or
/// the last address directly instead of writing system.cfg first.
struct TCamposMotor {
    QString& url;
    QStringList& urlsReserva;
    QString& ip_fixo;
    QString& aluguel;
    QString& troca_http;
    TUltimoEndereco& ultimo;
    TConexao& Database1;
};

class TAcessoMotor {
public:
    static TCamposMotor campos(TMotor& m) {
        return {
            m.url,    m.urlsReserva, m.m_config.ip_fixo, m.m_config.aluguel, m.m_config.troca_http,
            m.ultimo, m.Database1};
    }
};

inline TCamposMotor campos(TMotor& m) {
    return TAcessoMotor::campos(m);
}
