// O painel do Copilot: modos, cabeçalho, os cartões do modelo de gating, mensagens, erros, os passos
// propostos com as suas notas, a exportação da conversa e as mensagens de paragem do assistente.
import { stopMessageTexts } from "../backendMessages";

const drawOrChoose =
  "Pode desenhar o gate diretamente no gráfico ou abrir as Definições de IA e escolher um modelo com um historial medido melhor nesta tarefa.";
const nameTheChannel =
  "Se algum canal tiver de facto {markers}, dê-lhe esse nome em Editar nomes dos parâmetros; caso contrário, peça um gate que este painel permita.";

// The assistant's stop messages, with the sentence on the actions still awaiting approval.
const backend = stopMessageTexts(
  {
    maxIterations: {
      first: "Parei ao fim de {iterations} passos sem concluir esse pedido.",
      second: "Peça-me para continuar ou tente um pedido mais restrito — uma população de cada vez costuma bastar para terminar.",
    },
    gateRetry: {
      first:
        "Parei ao fim de {attempts} tentativas de colocar um gate. Cada uma descrevia uma região que não podia conter nenhum evento nos canais em causa, pelo que nenhuma foi criada.",
      second: `Normalmente, isto significa que o modelo não está a ler os intervalos dos canais antes de escolher as coordenadas. ${drawOrChoose}`,
    },
    gateRetryNaming: {
      first:
        "Parei ao fim de {attempts} tentativas de colocar um gate. Cada uma foi recusada porque o nome ou os canais não correspondiam a este painel — por exemplo, um marcador que nem os canais do gate nem os seus gates-pai têm —, pelo que nenhuma foi criada.",
      second:
        "Verifique se os marcadores que pediu estão anotados nos canais deste ficheiro (o nome apresentado de um canal pode ser definido em Editar nomes dos parâmetros) ou desenhe o gate diretamente no gráfico.",
    },
    gateRetryMixed: {
      first:
        "Parei ao fim de {attempts} tentativas de colocar um gate. Foram recusadas por motivos diferentes — coordenadas que não podiam conter nenhum evento, ou um nome ou canais que não correspondiam a este painel —, pelo que nenhuma foi criada.",
      second: drawOrChoose,
    },
    gateRetryProvenance: {
      first:
        "Parei ao fim de {attempts} tentativas de colocar um gate. Cada uma foi recusada porque os limites foram escritos pelo modelo em vez de medidos neste ficheiro pelas ferramentas de gating do Morvantix, pelo que nenhuma foi criada.",
      second: "Pergunte novamente indicando a população, para que sejam utilizadas as ferramentas de medição, ou desenhe o gate diretamente no gráfico.",
    },
    repeatStop: {
      first: "Parei depois de propor {repeats} vezes seguidas gates que já aguardavam a sua aprovação.",
      second: "Reveja-os abaixo e depois peça-me a população seguinte.",
    },
    missingMarker: {
      first:
        "Este ficheiro não tem um canal {markers} separado, pelo que não posso fazer o gate de uma população definida por {markers}. Preferi parar a utilizar outro canal no lugar dele.",
      second: nameTheChannel,
    },
    missingMarkers: {
      first:
        "Este ficheiro não tem canais {markers} separados, pelo que não posso fazer o gate de populações definidas por eles. Preferi parar a utilizar outros canais no lugar deles.",
      second: nameTheChannel,
    },
    contextFull: {
      first: "Parei porque esta conversa encheu a janela de contexto do modelo local.",
      second: "Comece um novo chat para continuar ou peça menos populações de cada vez.",
    },
  },
  {
    own: {
      one: "{count} ação que propus pelo caminho não foi afetada e continua a aguardar a sua aprovação.",
      other: "As {count} ações que propus pelo caminho não foram afetadas e continuam a aguardar a sua aprovação.",
    },
    earlier: {
      one: "{count} ação proposta anteriormente nesta conversa não foi afetada e continua a aguardar a sua aprovação.",
      other: "As {count} ações propostas anteriormente nesta conversa não foram afetadas e continuam a aguardar a sua aprovação.",
    },
  },
);

export default {
  modes: { copilot: "Copilot", tutor: "Tutor", tutorTip: "Só de leitura: ensina com os seus dados; não altera gates" },
  header: {
    gatingModel: "Modelo de gating",
    gatingModelRunning: "Modelo de gating… {seconds}s",
    runGatingModel: "Executar o modelo de gating do Morvantix",
    runGatingModelEta: "Executar o modelo de gating do Morvantix — {estimate} na CPU deste computador",
    exportConversation: "Exportar a conversa…",
    clearChat: "Limpar o chat",
    settings: "Definições de IA",
    close: "Fechar",
  },
  estimate: { minutes: "cerca de {count} minutos", aboutAMinute: "cerca de um minuto", estimated: "{estimate} (estimativa)" },
  gx4: {
    runningTitle: "Modelo de gating do Morvantix — em execução",
    planRunningTitle: "Modelo de gating do Morvantix — em execução para este pedido",
    elapsed: "{seconds}s decorridos",
    elapsedEta: "{seconds}s decorridos · {estimate} neste computador",
    elapsedOverran: "{seconds}s decorridos · Está a demorar mais do que o previsto — ainda a trabalhar",
    runsLocally: "Em execução na CPU deste computador — o modelo de gating não utiliza a GPU. Sem chave de API, sem modelo de linguagem, nada é enviado.",
    offer: "Posso executar primeiro o {model} neste ficheiro — propõe uma hierarquia completa e diz onde não pode ajudar.",
    modelName: "modelo de gating do Morvantix",
    takes: "Demora {estimate} na CPU deste computador — o modelo de gating não utiliza a GPU. Não precisa de chave de API nem de modelo de linguagem.",
    runIt: "Executar",
    notNow: "Agora não",
  },
  empty: {
    tutorTitle: "Tutor de citometria de fluxo",
    copilotTitle: "AI Copilot do Morvantix",
    tutorWithFile: "Aprenda os conceitos de citometria de fluxo com os seus dados de {file} como exemplos.",
    copilotWithFile: "A analisar {file}. Pergunte sobre os seus dados, estratégias de gating ou resolução de problemas.",
    tutorNoFile: "Peça-me para explicar qualquer conceito de citometria de fluxo. Ensino-lhe passo a passo.",
    copilotNoFile: "Pergunte sobre citometria de fluxo, peça ajuda com estratégias de gating ou resolva problemas da análise.",
    configure: "Configure um fornecedor de IA para começar",
    tryAsking: "Experimente perguntar:",
  },
  errors: {
    notConfigured: "Nenhum fornecedor de IA configurado. Clique no ícone das definições para configurar um fornecedor.",
    ollamaMissingUseBuiltin: "O Ollama não está instalado. Tem {model} transferido para o motor integrado — utilizá-lo em vez disso?",
    useBuiltinModel: "Utilizar {model}",
    ollamaMissingNoBuiltin:
      "O Ollama não está instalado. Transfira-o de {site}, instale-o e tente novamente — ou transfira um modelo integrado em Definições de IA → LLM local (não é preciso mais nenhum software).",
    openLocalLlm: "Abrir as Definições de IA",
    builtinModelApplied: "Agora a utilizar {model} no motor integrado. Envie novamente a sua mensagem.",
    runOnCpu: "Executar na CPU por agora",
    cpuFallbackAccepted:
      "O modelo de linguagem vai ser executado na CPU até a aplicação ser fechada — mais lento, e a GPU não é utilizada. Envie novamente a sua mensagem. Para utilizar a GPU, repare o motor nas Definições de IA.",
  },
  messages: {
    copy: "Copiar",
    assistantMark: "IA",
    thinking: "A pensar…",
    analyzing: "A analisar…",
    loadingModel:
      "A carregar o modelo local — {seconds}s até agora. O primeiro arranque depois de reiniciar lê o modelo inteiro do disco, o que pode demorar vários minutos num disco lento.",
  },
  input: {
    placeholder: "Pergunte sobre os seus dados de citometria de fluxo…",
    placeholderNoProvider: "Configure primeiro um fornecedor nas definições",
    send: "Enviar",
    context: "Contexto: {file}",
    gateCount: { one: "{count} gate", other: "{count} gates" },
  },
  context: {
    title: "Contexto da experiência",
    experimentType: "Tipo de experiência",
    sampleType: "Tipo de amostra",
    species: "Espécie",
    researchQuestion: "Pergunta de investigação",
    optional: "(opcional)",
    placeholder: "O que pretende determinar?",
    select: "-- Selecione --",
    clearAll: "Limpar tudo",
    experimentTypes: {
      immunophenotyping: "Imunofenotipagem",
      cellCycle: "Ciclo celular",
      apoptosis: "Apoptose",
      proliferation: "Proliferação",
      ics: "Marcação intracelular de citocinas",
      receptorOccupancy: "Ocupação de recetores",
      rareEvent: "Deteção de eventos raros",
      other: "Outro",
    },
    sampleTypes: {
      pbmc: "PBMC",
      wholeBlood: "Sangue total",
      boneMarrow: "Medula óssea",
      spleen: "Baço",
      lymphNode: "Gânglio linfático",
      tumor: "Tumor",
      cellLine: "Linha celular",
      other: "Outro",
    },
    speciesOptions: { human: "Humano", mouse: "Ratinho", rat: "Rato", nhp: "Primata não humano", other: "Outra" },
  },
  suggestions: {
    tutorNoFile: {
      whatIsFlow: "O que é a citometria de fluxo e como funciona?",
      scatterVsFluorescence: "Explique a diferença entre dispersão e fluorescência",
      panelDesign: "Como desenho um bom painel de anticorpos?",
    },
    tutorNoGates: {
      walkThrough: "Explique-me passo a passo como fazer o gating destes dados",
      parameters: "Quais são os parâmetros do meu ficheiro e o que medem?",
      compensation: "Explique o que a compensação faz aos meus dados",
    },
    tutorWithGates: {
      populations: "Ensine-me sobre as populações que identifiquei",
      percentages: "Porque é que as percentagens dos meus gates são estas?",
      improve: "Como posso melhorar a minha estratégia de gating?",
    },
    copilotNoFile: {
      experimentTypes: "Que tipos de experiências de citometria de fluxo posso analisar?",
      getStarted: "Como começo a utilizar o Morvantix?",
      compensation: "Explique a compensação em citometria de fluxo",
    },
    suggestStrategy: "Sugira uma estratégia de gating para {file}",
    identifyPopulations: "Ajude-me a identificar as principais populações celulares",
    transforms: "Que transformações devo utilizar nos meus canais de fluorescência?",
    summarize: "Resuma as estatísticas das minhas populações com gate",
    expectedRanges: "As percentagens dos meus gates estão dentro dos intervalos esperados?",
    omip: "Que painel OMIP corresponde aos meus marcadores?",
    showParameters: "Mostre-me os parâmetros disponíveis em {file}",
  },
  toolCard: {
    refused: "recusada",
    notRun: "não executada",
    failed: "falhou",
    args: "Argumentos:",
    result: "Resultado:",
    tools: {
      list_parameters: "Listar parâmetros",
      get_sample_metadata: "Obter metadados",
      get_statistics: "Obter estatísticas",
      create_gate: "Criar gate",
      evaluate_gate: "Avaliar gate",
      list_gates: "Listar gates",
      set_plot_parameters: "Definir eixos do gráfico",
      set_transform: "Definir transformação",
      suggest_gating_strategy: "Sugerir estratégia",
      analyze_distributions: "Analisar distribuições",
      name_populations: "Nomear populações",
      toggle_compensation: "Ativar/desativar compensação",
      delete_gate: "Eliminar gate",
      rename_gate: "Mudar o nome do gate",
      run_auto_gate: "Executar gating automático",
      predict_populations: "Executar modelo de gating (GX-4)",
      apply_model_gates: "Aplicar gates do modelo",
      propose_singlet_gate: "Calcular gate de singlets",
      propose_scatter_gate: "Calcular gate de dispersão",
      find_threshold: "Encontrar limiar",
      run_statistical_test: "Executar teste estatístico",
      get_compensation_matrix: "Obter matriz de compensação",
      build_figure: "Construir figura",
      export_figure: "Exportar figura",
    },
  },
  actions: {
    movedUnder:
      "“{gate}” foi colocado sob “{parent}”, o gate de controlo de qualidade proposto depois dele, para que a hierarquia siga dispersão → singlets → linhagem.",
    unmatchedNumbers:
      "O assistente escreveu aqui {numbers}, que o Morvantix não conseguiu associar a nenhum valor que calculou. Retire os números da lista de gates e da tabela de estatísticas.",
    figureExperimental:
      "As figuras de um modelo local são experimentais: pode faltar alguma opção que pediu, como as barras de erro ou o tipo de gráfico. Verifique a figura no Graph Builder antes de a utilizar.",
    proposedSteps: "Passos propostos — aprove ou ignore cada um:",
    applyAll: "Aplicar todos",
    apply: "Aplicar",
    skip: "Ignorar",
    applied: "✓ aplicado",
    failed: "falhou",
    skipped: "ignorado",
    dataDrivenBadge: "baseado nos dados — provisório, reveja",
    lowConfidenceBadge: "confiança baixa — verifique no gráfico",
    computedBadge: "calculado a partir dos dados",
    setAxes: "Mudar os eixos do gráfico para {x} vs {y}",
    setTransform: "Definir a transformação do eixo {axis} como {transform}",
    enableCompensation: "Ativar a compensação",
    disableCompensation: "Desativar a compensação",
    toggleCompensation: "Ativar/desativar a compensação",
    deleteGate: "Eliminar o gate: {id}",
    renameGate: "Mudar o nome do gate para: {name}",
    unknown: "Ação desconhecida",
    unnamed: "sem nome",
    gateTypes: {
      quadrant: "quadrante",
      boolean: "booleano",
      rectangle: "retângulo",
      polygon: "polígono",
      ellipse: "elipse",
      range: "intervalo",
      gate: "gate",
    },
    createGate: 'Criar gate do tipo {type} "{name}"',
    createGateUnder: 'Criar gate do tipo {type} "{name}" sob {parent}',
    polygonVertices: { one: "{x} vs {y}, {count} vértice", other: "{x} vs {y}, {count} vértices" },
    applyParentFirst: "Aplique primeiro o gate-pai “{parent}”.",
    destructiveDelete:
      'Destrutivo: elimina um gate que não foi criado pelo Copilot nesta conversa ({origin}). Aplique-o isoladamente se for essa a intenção; "{applyAll}" deixa-o de fora.',
    superseded: 'Substituído por um passo posterior que propõe o mesmo gate — "{applyAll}" ignora este.',
    parentNotApplied:
      "Não criado: o gate-pai “{parent}” não foi aplicado ou já não existe. Um gate nunca é colocado noutro lugar que não seja sob o seu gate-pai.",
    failedWith: "{action}: {error}",
    missingCoordinates:
      "Não criado: a proposta não indica {fields} para este gate do tipo {type}, e o Morvantix não os adivinha. Peça ao Copilot para medir o gate novamente.",
    unknownGateType: "Não criado: “{type}” não é um tipo de gate que o Morvantix consiga criar.",
    unknownAction: "Não executado: “{type}” não é um passo que o Morvantix conheça.",
    missingStepFields: "Não executado: o passo não indica {fields}, pelo que nada foi alterado.",
    gx4Badge: "GX-4",
    dataDrivenTooltip:
      "Corte do Morvantix a partir dos dados deste ficheiro ({method}, confiança {confidence}), medido em {parent}. Provisório: reveja-o no gráfico ou face a um controlo.",
    dataDrivenWholeFile: "todo o ficheiro",
    dataDrivenMethodValley: "vale de densidade",
    dataDrivenMethodMixture: "mistura de duas populações",
    dataDrivenMethodLowerTail: "abaixo de um único pico",
    dataDrivenMethodUpperTail: "acima de um único pico",
    dataDrivenMethodQuadrants: "quadrantes",
    dataDrivenConfidenceHigh: "alta",
    dataDrivenConfidenceModerate: "moderada",
    dataDrivenConfidenceLow: "baixa",
  },
  refused: {
    rebuiltSingle:
      "A aplicação recusou as primeiras coordenadas propostas para “{name}”, pelo que o passo abaixo foi construído depois. Verifique as coordenadas indicadas nesse passo, não o resumo acima.",
    rebuiltMultiple: {
      one: "A aplicação recusou as primeiras coordenadas propostas para {count} gate ({names}), pelo que o respetivo passo abaixo foi construído depois. Verifique as coordenadas indicadas nesse passo, não o resumo acima.",
      other:
        "A aplicação recusou as primeiras coordenadas propostas para {count} gates ({names}), pelo que os respetivos passos abaixo foram construídos depois. Verifique as coordenadas indicadas em cada passo, não o resumo acima.",
    },
    droppedSingle: "As verificações da aplicação recusaram “{name}”, pelo que não é proposto. Os passos de análise abaixo explicam porquê.",
    droppedMultiple: "As verificações da aplicação recusaram {count} gates, pelo que não são propostos ({names}). Os passos de análise abaixo explicam porquê.",
    unnamed: "um gate",
  },
  export: {
    title: "Exportar a conversa",
    intro: "O ficheiro .zip vai conter:",
    jsonDesc:
      "Todas as mensagens, cada chamada de ferramenta com os seus argumentos e resultado, os passos propostos e o que fez com eles, o fornecedor e o modelo, os tempos e a utilização de tokens.",
    transcriptDesc: "A mesma conversa, legível por uma pessoa.",
    figuresDesc: {
      one: "{count} figura construída pelo Copilot nesta conversa.",
      other: "As {count} figuras construídas pelo Copilot nesta conversa.",
    },
    never: "Nunca incluídos: dados de eventos, chaves de API ou outras credenciais.",
    redact: "Substituir nomes de ficheiros e caminhos de pastas por marcadores",
    redactHint: "Como {file} e {folder}, os mesmos em toda a exportação.",
    local: "Nada é enviado. É o utilizador que escolhe onde guardar e a quem enviar.",
    save: "Guardar…",
    saved: "Conversa guardada como {file}.",
    what: "Exportação da conversa",
    fileType: "Arquivo zip",
  },
  backend,
};
