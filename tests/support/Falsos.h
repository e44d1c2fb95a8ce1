#pragma once

// Stand-ins for the edges a test cannot drive for real: the person who reads
// message boxes, the clock, the cipher's random digit, and (where a test must
// not reach the network at all) the HTTP client.

#include "Avisos.h"
#include "Cifra.h"
#include "ClienteHttp.h"
#include "Erro.h"
#include "Relogio.h"

#include <QStringList>

/// Records every message and error report instead of showing a box.
class AvisosGravados : public IAvisos {
public:
    void mensagem(const QString& texto) override { mensagens << texto; }
    void relataErro(const QString& texto) override { erros << texto; }
    void registra(const QString& texto) override { notas << texto; }
    QStringList mensagens;
    QStringList erros;
    QStringList notas;
};

/// Records what the desktop's boxes would show: an error in its window
/// wording, as TAvisosDesktop reports it.
class AvisosDaJanela : public AvisosGravados {
public:
    QString textoDoErro(const std::exception& e) const override { return textoNaJanela(e); }
};

/// A clock that stands still at the given moment.
class RelogioFixo : public IRelogio {
public:
    explicit RelogioFixo(QDateTime t = QDateTime(QDate(2024, 3, 5), QTime(10, 30)))
        : m_t(std::move(t)) {}
    QDateTime agora() const override { return m_t; }

private:
    QDateTime m_t;
};

/// For tests whose address comes from a fixed setting: any request is a fault.
class HttpParado : public IClienteHttp {
public:
    using IClienteHttp::get;
    QByteArray get(const QString&, QDeadlineTimer) override {
        throw Erro(QStringLiteral("no HTTP in this test"));
    }
};

/// The cipher's shift digits in a chosen order, so that a test can write down
/// the exact bytes they give. Running out of digits is a fault of the test.
class DigitosEmOrdem {
public:
    DigitosEmOrdem(std::initializer_list<int> digitos) : m_digitos(digitos) {}
    SorteioDigito sorteio() {
        return [this] {
            if (m_usados >= m_digitos.size())
                throw Erro(QStringLiteral("the test gave no more shift digits"));
            return m_digitos.at(m_usados++);
        };
    }
    qsizetype usados() const { return m_usados; }

private:
    QList<int> m_digitos;
    qsizetype m_usados = 0;
};
