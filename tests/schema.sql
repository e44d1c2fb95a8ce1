-- Central tables as the program uses them (sample schema for tests and the demo).
CREATE TABLE IF NOT EXISTS ips_filiais (
  empresa   INT          NOT NULL,
  filial    INT          NOT NULL,
  descricao VARCHAR(60)  NOT NULL DEFAULT '',
  ip        VARCHAR(20)           DEFAULT NULL,
  KEY idx_ips_filiais_empresa_filial (empresa, filial)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS export_produtos_notas_filiais (
  empresa INT          NOT NULL,
  filial  INT          NOT NULL,
  cnpj    VARCHAR(18)           DEFAULT NULL,
  nome    VARCHAR(60)           DEFAULT NULL,
  PRIMARY KEY (empresa, filial)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS aluguel (
  codigo     INT          NOT NULL,
  fantasia   VARCHAR(60)           DEFAULT NULL,
  nome       VARCHAR(60)           DEFAULT NULL,
  ativo      CHAR(1)               DEFAULT 'S',
  web        CHAR(1)               DEFAULT 'N',
  atualiza   CHAR(1)               DEFAULT 'N',
  PATH_FOTOS VARCHAR(1100)         DEFAULT NULL,
  PRIMARY KEY (codigo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS endereco_ip (
  endereco_ip VARCHAR(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
