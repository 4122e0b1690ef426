// Os textos de erro fixos do núcleo, sob as chaves das regras que os reconhecem.
export default {
  fcs: {
    openFailed: "Não foi possível abrir o ficheiro FCS: {reason}",
    io: "Erro de E/S: {detail}",
    parse: "Erro ao ler o ficheiro FCS: {detail}",
    unsupportedVersion: "Versão FCS não suportada: {version}",
    unsupportedDataType: "Tipo de dados não suportado: {type}",
    missingKeyword: "Falta uma keyword obrigatória: {keyword}",
    invalidKeyword: "Valor inválido para a keyword {keyword}: {value}",
    singularMatrix: "A matriz é singular e não pode ser invertida",
    dimensionMismatch: "As dimensões não coincidem: era esperado {expected}, obteve-se {actual}",
  },
  file: {
    couldNotRead: "Não foi possível ler {path}: {detail}",
    couldNotWrite: "Não foi possível escrever {path}: {detail}",
    outputNotAbsolute: "O caminho de destino tem de ser absoluto: {path}",
    parentMissing: "A pasta superior não existe: {path}",
    createFailed: "Não foi possível criar o ficheiro: {detail}",
    writeFailed: "Falha na escrita: {detail}",
    writeCsvFailed: "Não foi possível escrever o CSV: {detail}",
    writePdfFailed: "Não foi possível escrever o PDF: {detail}",
    generatePdfFailed: "Não foi possível gerar o PDF: {detail}",
    templateExtension: "Os modelos de gates utilizam a extensão .{ext}: {path}",
    templateTooLarge: "{path} é demasiado grande para ser um modelo de gates.",
  },
  workspace: {
    loadFailed: "Não foi possível carregar a área de trabalho: {detail}",
    writeTempFailed: "Não foi possível escrever o ficheiro temporário da área de trabalho: {detail}",
    finalizeFailed: "Não foi possível concluir a gravação da área de trabalho: {detail}",
  },
  compensation: {
    readFailed: "Não foi possível ler o ficheiro de compensação: {detail}",
    empty: "O ficheiro de compensação está vazio",
    noChannels: "Não foram encontrados canais no cabeçalho do ficheiro de compensação",
    rowCount: "Eram esperadas {expected} linhas de dados para {channels} canais, mas há {actual}",
    invalidNumber: "Número inválido “{value}” na linha {row}, coluna {col}",
    writeFailed: "Não foi possível escrever o ficheiro de compensação: {detail}",
    finalizeFailed: "Não foi possível concluir a gravação da compensação: {detail}",
    channelMissing: "O canal “{channel}” não foi encontrado no ficheiro FCS",
    invalidSpillover: "Matriz de spillover inválida: eram esperados {expected} valores para {channels} canais",
    matrixFailed: "Não foi possível criar a matriz de compensação: {reason}",
    applyFailed: "Não foi possível aplicar a compensação: {reason}",
    autoFailed: "Falha na compensação automática: {reason}",
    noSingleStain: "Não foram indicados controlos de marcação única",
    noDetectors: "Não foram indicados canais de detetor",
    noFmo: "Não foram indicados controlos FMO",
    fmoFailed: "Falha no cálculo dos limiares FMO: {reason}",
  },
  stats: {
    computeFailed: "Não foi possível calcular as estatísticas: {reason}",
    needTwoGroups: "São necessários pelo menos 2 grupos para comparar",
    groupEmpty: "O grupo “{group}” não tem eventos",
    tTestTwoGroups: "O teste t exige exatamente 2 grupos",
    mannWhitneyTwoGroups: "O teste U de Mann-Whitney exige exatamente 2 grupos",
    curveTooFewPoints: "São necessários pelo menos 4 pontos para ajustar a curva",
    curveLengthMismatch: "As concentrações e as respostas têm de ter o mesmo comprimento",
    pairedTwoGroups: "Um teste emparelhado compara exatamente 2 grupos",
    pairedLengthMismatch: "Um teste emparelhado precisa do mesmo número de valores nos dois grupos: “{first}” tem {firstCount} e “{second}” tem {secondCount}",
    pairedTooFewPairs: "Um teste emparelhado precisa de pelo menos {needed} pares completos; foram encontrados {complete}",
    pairedConstant: "Todos os pares diferem na mesma quantidade, pelo que o teste t emparelhado não está definido (as diferenças não têm dispersão)",
    pairedAllZero: "Todos os pares têm diferença zero, pelo que o teste de Wilcoxon não tem nada para ordenar",
  },
  labels: {
    notLoadedColour:
      "O conjunto de etiquetas “{set}” não está carregado, pelo que estes pontos não podem ser coloridos com ele. Volte a importar as etiquetas deste ficheiro.",
    notLoadedEvaluate:
      "O conjunto de etiquetas “{set}” não está carregado, pelo que a população que define não pode ser avaliada. Volte a importar as etiquetas deste ficheiro.",
    otherFile:
      "O conjunto de etiquetas “{set}” ({source}) foi criado para {file}, não para este ficheiro. As etiquetas são associadas pelo índice do evento, pelo que aplicá-las aqui contaria as células erradas. Volte a importar as etiquetas deste ficheiro.",
    eventMismatch:
      "estas etiquetas descrevem {labels} eventos e este ficheiro tem {events}; foram calculadas para outro ficheiro, pelo que não podem ser contadas aqui",
  },
  embedding: {
    gateOnEmbedding:
      "Ainda não é possível fazer gating em {axes}. São calculados a partir de uma subamostra deste ficheiro, pelo que um gate desenhado aí indicaria uma percentagem do ficheiro completo, muito inferior ao que vê. Utilize o embedding para explorar e faça o gating em parâmetros medidos.",
    badParameter:
      "Não é possível calcular o embedding no parâmetro {index}: está fora do intervalo ou é ele próprio uma coluna calculada. Utilize canais medidos.",
    failed: "Falha no embedding: {reason}",
  },
};
