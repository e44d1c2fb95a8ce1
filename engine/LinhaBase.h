#pragma once

#include <QString>
#include <QStringList>

struct TFilialConta;

// A branch line of the settings dialog's list: fixed-width columns for the
// eye, then the base key between " [Controle:" and "]", which is what the
// dialog reads back when it saves or checks a line.

/// filial (STRZERO 6), "-", descricao (TAM 8), " => ", nome (TAM 30),
/// " Cnpj: ", cnpj (TAM 18), " [Controle:", the key unchanged, "]".
QString linhaDaFilial(const TFilialConta& filial);

/// The key after the first "[Controle:" of a line, less the closing
/// character; at most 999 characters. Empty when the line has no marker.
QString chaveDaLinha(const QString& linha);

/// Whether a line with key `chave` is one of the stored keys: equal as whole
/// keys once both are trimmed. A key that merely contains a stored key, or
/// is contained in one, is another branch (or another account's). An empty
/// key is never stored.
bool chaveGravada(const QString& chave, const QStringList& gravadas);
