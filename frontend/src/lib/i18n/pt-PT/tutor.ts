// O tutor de citometria de fluxo (o painel e os seus dezasseis artigos) e o questionário.
export default {
  categories: {
    fundamentals: "Fundamentos",
    gating: "Gating",
    compensation: "Compensação",
    transforms: "Transformações",
    markersPanels: "Marcadores e painéis",
    qualityControl: "Controlo de qualidade",
    analysis: "Análise",
  },
  panel: {
    title: "Tutor de citometria de fluxo",
    search: "Pesquisar temas...",
    allTopics: "Todos os temas",
    resultsFor: { one: '{count} resultado para "{query}"', other: '{count} resultados para "{query}"' },
    noTopics: "Nenhum tema encontrado",
    tryAnother: "Experimente outro termo de pesquisa",
    back: "Voltar aos temas",
    related: "Temas relacionados",
    askAi: "Pedir à IA que explique isto com os meus dados",
    askQuestion: 'Explique "{title}" com mais pormenor, usando os meus dados atuais como exemplo, se possível.',
  },
  quiz: {
    title: "Questionário de citometria de fluxo",
    score: "Pontuação:",
    scoreValue: "{correct}/{total}",
    noFile: "Nenhum ficheiro carregado. Abra um ficheiro FCS para começar o questionário.",
    heading: "Teste os seus conhecimentos",
    intro: "Perguntas geradas por IA a partir dos seus dados reais em {file}. Escolha uma dificuldade e um tema para começar.",
    difficulty: "Dificuldade",
    difficulties: { beginner: "Principiante", intermediate: "Intermédio", advanced: "Avançado" },
    topic: "Tema",
    topics: {
      general: "Geral",
      gating: "Gating",
      compensation: "Compensação",
      transforms: "Transformações",
      qc: "Controlo de qualidade",
      populations: "Populações",
    },
    generate: "Gerar pergunta",
    configureFirst: "Configure primeiro um fornecedor de IA nas definições.",
    resetScore: "Repor a pontuação",
    noFileLoaded: "Nenhum ficheiro carregado. Abra primeiro um ficheiro FCS.",
    noProvider: "Nenhum fornecedor de IA configurado.",
    unparsable: "Não foi possível extrair a pergunta da resposta da IA. Tente novamente.",
    generating: "A analisar os seus dados e a preparar uma pergunta...",
    question: "Pergunta {number}",
    showHint: "Mostrar pista",
    hint: "Pista:",
    toolCalls: { one: "{count} chamada de ferramenta utilizada", other: "{count} chamadas de ferramentas utilizadas" },
    yourAnswer: "A sua resposta",
    answerPlaceholder: "Escreva aqui a sua resposta...",
    check: "Verificar a resposta",
    checking: "A verificar...",
    evaluating: "A avaliar a sua resposta...",
    changeSettings: "Alterar as opções",
    next: "Pergunta seguinte",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "O que é a citometria de fluxo?",
      summary:
        "A citometria de fluxo mede características físicas e químicas das células enquanto estas passam, num fluxo de líquido, através de um feixe laser.",
      body: `## Como funciona

1. **Preparação da amostra**: as células são suspensas num líquido e marcadas com anticorpos ou corantes fluorescentes.
2. **Focagem hidrodinâmica**: o líquido de revestimento (sheath) alinha as células para que passem pelos lasers uma de cada vez.
3. **Interrogação laser**: cada célula atravessa um ou mais feixes laser.
4. **Deteção**: os detetores recolhem a luz dispersa e a fluorescência que cada célula emite.
5. **Digitalização**: cada impulso passa a números — uma linha por célula (um *evento*), uma coluna por parâmetro.

## Medições principais

- **Dispersão frontal (FSC)**: luz dispersa ao longo do feixe, relacionada com o tamanho da célula.
- **Dispersão lateral (SSC)**: luz dispersa a 90°, relacionada com a granularidade e a complexidade interna.
- **Fluorescência**: luz emitida pelos fluorocromos, que indica que marcadores a célula apresenta.

## Aplicações

Imunofenotipagem, análise do ciclo celular, apoptose e viabilidade, separação celular (sorting), deteção de eventos raros e diagnóstico clínico, como a classificação de leucemias e a contagem de CD4.

## Números típicos

Uma amostra tem desde dezenas de milhares até milhões de eventos; os instrumentos modernos medem de 10 a 40 ou mais parâmetros por célula, a milhares de células por segundo.`,
    },
    scatterParameters: {
      title: "Dispersão frontal e lateral",
      summary: "O FSC indica o tamanho da célula e o SSC a complexidade interna. Em conjunto, separam as principais populações celulares.",
      body: `## Dispersão frontal (FSC)

A dispersão frontal é a luz difratada em ângulos pequenos, na direção do laser. As células maiores dispersam mais luz para a frente, pelo que o FSC é uma medida aproximada do **tamanho**. Depende também do índice de refração e de a célula estar ou não viva.

## Dispersão lateral (SSC)

A dispersão lateral é recolhida a cerca de 90° do feixe. Aumenta com a **granularidade e a complexidade interna**: os grânulos, um núcleo lobulado e as pregas da membrana dispersam luz para os lados.

## Identificar células do sangue pela dispersão

Num gráfico FSC vs SSC de sangue lisado:

- **Linfócitos**: FSC baixo, SSC baixo — um aglomerado compacto.
- **Monócitos**: FSC mais alto, SSC intermédio.
- **Granulócitos**: SSC alto, devido aos grânulos.
- **Detritos e células mortas**: FSC muito baixo; normalmente excluídos em primeiro lugar.

## FSC-A vs FSC-H vs FSC-W

Cada impulso é descrito pela sua **área (A)**, pela sua **altura (H)** e pela sua **largura (W)**. A área é o integral do impulso e a melhor medida do sinal total; a altura é o seu pico. Numa célula isolada, a área e a altura são proporcionais, ao passo que duas células agarradas dão um impulso mais longo, com mais área para a mesma altura — é por isso que se usa FSC-A vs FSC-H para encontrar doublets.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescência na citometria de fluxo",
      summary: "Os fluorocromos absorvem a luz do laser e emitem em comprimentos de onda maiores. Cada detetor capta uma gama de emissão específica.",
      body: `## Excitação e emissão

Um fluorocromo absorve luz na sua gama de **excitação** e reemite-a num comprimento de onda maior, na sua gama de **emissão** (o desvio de Stokes). Cada laser (por exemplo 405, 488, 561 e 640 nm) excita os fluorocromos que absorvem no seu comprimento de onda.

## Detetores e filtros

Os filtros passa-banda enviam cada parte do espetro para o seu próprio detetor, de modo que cada detetor recolhe uma janela de emissão — um *canal*, como FITC ou PE.

## Sobreposição espetral

Os espetros de emissão são largos: parte da luz de um fluorocromo cai nos detetores vizinhos. Este **spillover** é corrigido pela compensação.

## Fluorocromos comuns

- **FITC** e **Alexa Fluor 488**: laser azul, emissão verde.
- **PE**: muito brilhante; laser azul ou amarelo-esverdeado.
- **APC**: laser vermelho, brilhante.
- **Corantes tandem** (PE-Cy7, APC-Cy7): emissão longa, mas podem degradar-se.
- Corantes **Brilliant Violet**: laser violeta, muitas cores.

## Brilho

O brilho depende do fluorocromo e do instrumento. PE e APC são brilhantes; FITC e Pacific Blue são mais fracos.

## Conselho para o desenho do painel

Atribua os fluorocromos brilhantes aos marcadores de baixa expressão e os fluorocromos fracos aos marcadores abundantes.`,
    },
    gatingBasics: {
      title: "O que é o gating?",
      summary: "O gating é o processo de selecionar populações celulares específicas desenhando regiões em dot plots ou histogramas.",
      body: `## Porquê fazer gating?

Uma amostra mistura muitos tipos celulares com detritos, células mortas e doublets. O gating mantém os eventos que pertencem à população que pretende estudar, para que as estatísticas descrevam apenas essa população.

## Tipos de gate

- **Retângulo**: uma caixa sobre dois parâmetros.
- **Polígono**: uma forma livre, para aglomerados irregulares.
- **Elipse**: uma oval em torno de uma população arredondada.
- **Quadrante**: quatro regiões a partir de um ponto de cruzamento, para dois marcadores ao mesmo tempo (CD4+CD8−, CD4+CD8+ …).
- **Intervalo**: um intervalo sobre um único parâmetro, desenhado num histograma.

## Um exemplo de hierarquia

1. Células: FSC-A vs SSC-A, excluindo os detritos.
2. Singlets: FSC-A vs FSC-H.
3. Células vivas: negativas para o corante de viabilidade.
4. Células T: CD3+.
5. Células T auxiliares e citotóxicas: CD4+ e CD8+.

Cada gate é aplicado **dentro** do seu gate-pai, pelo que as suas percentagens são relativas à população-mãe.

## Boas práticas

- Comece de forma ampla e restrinja passo a passo.
- Defina os limites com controlos (FMO, não marcado), e não apenas a olho.
- Utilize os mesmos gates em todas as amostras de uma experiência.
- Verifique os gates com back-gating.`,
    },
    doubletDiscrimination: {
      title: "Discriminação de doublets (gate de singlets)",
      summary: "Os doublets são duas células medidas como um único evento. Utilize FSC-A vs FSC-H para os identificar e excluir.",
      body: `## O que é um doublet?

Quando duas células passam juntas pelo laser, dão um único evento com cerca do dobro do sinal. Um doublet de uma célula CD4+ com uma CD8+ parece uma célula duplamente positiva que não existe.

## Identificar doublets

Represente **FSC-A** (área) contra **FSC-H** (altura):

- Os **singlets** ficam numa diagonal estreita: a área e a altura crescem em conjunto.
- Os **doublets** ficam abaixo dela, à direita: o impulso é mais longo, pelo que a área é maior para a mesma altura.

SSC-A vs SSC-H, ou FSC-H vs FSC-W, podem servir de segunda verificação.

## Definir o gate

Desenhe um polígono estreito ao longo da diagonal, mantenha a população principal e deixe de fora os eventos que se desviam para áreas maiores. A maioria das amostras mantém 85–95% das células como singlets.

## Porque funciona

A altura do impulso é atingida logo que a célula está inteiramente no feixe, mas a área continua a crescer enquanto passa a segunda célula.

## O custo de saltar este passo

Os doublets inflacionam as populações duplamente positivas, distorcem a análise do ciclo celular (um doublet em G1 parece uma célula em G2/M) e acrescentam falsos eventos raros.`,
    },
    viabilityGating: {
      title: "Gate de viabilidade",
      summary: "As células mortas ligam anticorpos de forma inespecífica. Utilize corantes de viabilidade para as identificar e excluir.",
      body: `## Porquê excluir as células mortas?

As células mortas e em morte têm a membrana permeável, ligam anticorpos de forma inespecífica e são muitas vezes autofluorescentes. Criam falsos positivos e esbatem as populações.

## Tipos de corante de viabilidade

- **Corantes de ADN que não atravessam a membrana** (iodeto de propídio, 7-AAD, DAPI): só entram nas células com a membrana danificada. Têm de permanecer no tampão e não podem ser usados após a fixação.
- **Corantes reativos a aminas (fixáveis)**: ligam-se a proteínas; as células mortas, com a membrana aberta, captam muito mais corante. Resistem à fixação e à permeabilização.

## Definir o gate

1. Faça primeiro o gate das células e dos singlets.
2. Represente o corante de viabilidade contra um parâmetro de dispersão ou num histograma.
3. Mantenha a população negativa (fraca) para o corante: são as células vivas.
4. Utilize um controlo morto por calor para ver onde ficam as células mortas.

## Resultados esperados

O sangue fresco tem normalmente mais de 95% de viabilidade; as células em cultura ou descongeladas podem ter muito menos. Uma amostra com muitas células mortas merece uma nota no relatório, porque as populações que restam podem estar enviesadas.`,
    },
    gatingHierarchy: {
      title: "Boas práticas na hierarquia de gating",
      summary: "Uma hierarquia de gating bem estruturada garante dados limpos, removendo sistematicamente os artefactos antes da fenotipagem.",
      body: `## A hierarquia padrão de imunofenotipagem

1. **Tempo**: remova picos e interrupções da fluídica (Time vs um canal de fluorescência).
2. **Dispersão**: células em FSC-A vs SSC-A, excluindo os detritos.
3. **Singlets**: FSC-A vs FSC-H.
4. **Viabilidade**: células vivas, negativas para o corante de viabilidade.
5. **Linhagem**: leucócitos CD45+, depois células T CD3+, células B CD19+, células NK CD56+…
6. **Subpopulações**: células T CD4+ e CD8+, subpopulações de memória e naive, e assim por diante.

## Princípios-chave

- Remova os artefactos **antes** da fenotipagem: cada passo de limpeza protege todos os gates abaixo dele.
- Faça o gate nos parâmetros que melhor separam as populações.
- Utilize controlos FMO (fluorescence minus one) para posicionar os limites dos marcadores fracos.
- Dê nomes claros aos gates, por exemplo "Células T CD4+" em vez de "Gate 7".

## Back-gating

Mostre uma população final nos gráficos dos seus antecessores. Se ficar bem dentro de cada gate-pai, a hierarquia é sólida; se aparecer cortada, há um gate-pai demasiado apertado.

## Comunicação dos resultados

Comunique a hierarquia completa, com a contagem de cada população e a sua percentagem em relação à população-mãe, e indique que controlos definiram os limites.`,
    },
    whatIsCompensation: {
      title: "O que é a compensação?",
      summary: "A compensação corrige a sobreposição espetral entre fluorocromos, subtraindo a cada detetor o spillover que recebe.",
      body: `## Porque é necessária?

A emissão de um fluorocromo chega a mais detetores além do seu. A luz do FITC, por exemplo, aparece também no detetor de PE, pelo que as células brilhantes em FITC parecem PE-positivas mesmo sem qualquer PE.

## Medir o spillover

Os controlos de marcação única — células ou esferas com um só fluorocromo cada — mostram quanto de cada fluorocromo chega a cada detetor. Essa fração é o seu **spillover**.

## Matrizes de spillover e de compensação

- A **matriz de spillover** indica, para cada fluorocromo (linha), a fração do seu sinal em cada detetor (coluna).
- A **matriz de compensação** é a sua inversa.
- Os ficheiros FCS trazem muitas vezes a matriz do instrumento na palavra-chave \`$SPILLOVER\` ou \`$COMP\`.

## Correção

Multiplicar os valores medidos de cada evento pela matriz de compensação dá os valores que cada fluorocromo teria produzido sozinho. As populações compensadas ficam alinhadas com os eixos, em vez de inclinadas na diagonal.

## Regras essenciais

1. O controlo tem de ser pelo menos tão brilhante como a amostra.
2. Utilize o mesmo lote de fluorocromo da amostra (sobretudo nos corantes tandem).
3. Trate o controlo exatamente como a amostra.
4. Compense antes de fazer gates na fluorescência.`,
    },
    compensationArtifacts: {
      title: "Artefactos de compensação",
      summary: "A subcompensação e a sobrecompensação criam artefactos característicos. Aprenda a reconhecê-los e a corrigi-los.",
      body: `## Subcompensação

Subtrai-se spillover a menos. As células positivas para um marcador inclinam-se **na diagonal para cima**, para o canal vizinho, e parecem falsamente duplamente positivas.

## Sobrecompensação

Subtrai-se demasiado. As células positivas simples curvam **abaixo de zero** no canal vizinho, e as populações negativas parecem empurradas para baixo ou divididas.

## Como verificar

- Observe cada par de fluorocromos com forte sobreposição num gráfico bivariado.
- A mediana da população positiva no outro canal deve coincidir com a da população negativa.
- Compare com os controlos de marcação única.

## Dispersão do sinal

Nem uma compensação perfeita elimina o **erro de dispersão** (spreading error): o ruído de fotões de um sinal brilhante alarga o canal vizinho após a subtração. Não é um erro da matriz; limita quão fraco pode ser um marcador para ainda se distinguir ao lado de um brilhante. Escolha fluorocromos com pouca sobreposição para marcadores coexpressos.

## Erros comuns

- Controlos menos brilhantes do que a amostra.
- Lotes diferentes de corantes tandem.
- Células autofluorescentes usadas como controlo de um canal fraco.
- Editar a matriz a olho até o gráfico "parecer bem", em vez de a medir.`,
    },
    transformsOverview: {
      title: "Transformações dos dados: linear, log, logicle",
      summary: "As transformações reescalam os dados para a visualização. Linear para a dispersão, logicle/biexponencial para a fluorescência.",
      body: `## Linear

Os valores tal como foram medidos. É a melhor escolha para os parâmetros de **dispersão**, cujas populações têm uma dispersão semelhante em toda a gama, e para o conteúdo de ADN.

## Logarítmica

Comprime uma gama ampla em décadas, para que populações fracas e brilhantes caibam num só eixo. Não consegue mostrar valores nulos ou negativos, que a compensação produz — acumulam-se no eixo.

## Logicle (biexponencial)

Linear em torno de zero e logarítmica mais à frente. Os valores negativos após a compensação continuam visíveis, e a população negativa aparece como uma nuvem simétrica em vez de uma parede no eixo. É a escolha habitual para a **fluorescência compensada**. Os seus parâmetros definem o topo da escala, o número de décadas e a largura da região linear.

## Arcsinh

O seno hiperbólico inverso, linear perto de zero e logarítmico mais à frente, com um cofator que define a largura linear. É comum na citometria de massa (cofator de cerca de 5) e em dados espetrais (cerca de 150).

## Quando usar cada uma

- Dispersão: linear.
- Fluorescência compensada: logicle ou arcsinh.
- Fluorescência não compensada, sem valores negativos: log.

Uma transformação altera apenas a apresentação: os gates e as estatísticas mantêm os valores dos dados.`,
    },
    commonMarkers: {
      title: "Marcadores de superfície comuns",
      summary: "CD3, CD4, CD8, CD19, CD56 e outros marcadores identificam populações específicas de células imunitárias.",
      body: `## Células T

- **CD3**: o complexo do recetor de células T, em todas as células T.
- **CD4**: células T auxiliares (também fraco nos monócitos).
- **CD8**: células T citotóxicas (também em algumas células NK).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: subpopulações naive, de memória central, de memória efetora e efetoras.
- **CD25, CD127, FOXP3**: células T reguladoras (CD25 alto, CD127 baixo).

## Células B

- **CD19** e **CD20**: células B.
- **CD27**, **IgD**: células B de memória e naive.
- **CD38**, **CD138**: plasmablastos e plasmócitos.

## Células NK

- **CD56** com **CD16**, em células CD3-negativas: células NK CD56-bright (reguladoras) e CD56-dim CD16+ (citotóxicas).

## Células mieloides

- **CD14**: monócitos clássicos; o **CD16** assinala os não clássicos.
- **CD11b**, **CD11c**, **CD33**: células mieloides e células dendríticas.
- **HLA-DR**: células apresentadoras de antigénio.

## Marcadores universais

- **CD45**: todos os leucócitos, mais brilhante nos linfócitos do que nos granulócitos.
- Um **corante de viabilidade** deve fazer parte de todos os painéis.`,
    },
    tCellPanel: {
      title: "Painel de imunofenotipagem de células T",
      summary: "Um painel básico de células T identifica as células T CD3+ e as suas subpopulações CD4+/CD8+, com exclusão das células mortas.",
      body: `## Um painel mínimo de 4 cores

| Marcador | Fluorocromo | Finalidade |
|---|---|---|
| CD3 | FITC | células T |
| CD4 | PE | células T auxiliares |
| CD8 | APC | células T citotóxicas |
| Viabilidade | 7-AAD | exclusão de células mortas |

## Um painel alargado de 8 cores

Acrescente **CD45** (leucócitos), **CD45RA** e **CCR7** (subpopulações naive e de memória) e **CD25** ou **CD127** (células T reguladoras), escolhendo fluorocromos brilhantes para os marcadores mais fracos.

## Estratégia de gating

1. Células em FSC-A vs SSC-A.
2. Singlets em FSC-A vs FSC-H.
3. Células vivas: negativas para a viabilidade.
4. Linfócitos, depois células T CD3+.
5. CD4 vs CD8 nas células T: CD4+CD8−, CD4−CD8+ e os pequenos grupos duplamente positivo e duplamente negativo.
6. Para as subpopulações de memória, CD45RA vs CCR7 em cada uma, CD4+ e CD8+.

## Resultados esperados no sangue de adultos saudáveis

- Células T: cerca de 60–80% dos linfócitos.
- CD4+: cerca de 30–60% dos linfócitos; CD8+: cerca de 15–40%.
- Razão CD4/CD8: aproximadamente entre 1 e 3.

Os intervalos de referência variam entre laboratórios e com a idade; compare com os do seu laboratório.`,
    },
    panelDesign: {
      title: "Conselhos para o desenho de painéis de anticorpos",
      summary: "Faça corresponder o brilho do fluorocromo à densidade do antigénio. Minimize a sobreposição espetral entre marcadores coexpressos.",
      body: `## 1. Faça corresponder o brilho à expressão

Os fluorocromos brilhantes (PE, APC, BV421) vão para os marcadores fracos ou raros; os fluorocromos fracos (FITC, Pacific Blue), para os marcadores abundantes, como CD3 ou CD45.

## 2. Afaste a sobreposição dos marcadores coexpressos

Os marcadores presentes nas mesmas células devem ficar em canais que quase não transbordam um para o outro. Os marcadores de células diferentes (CD3 e CD19) podem partilhar canais vizinhos sem problema.

## 3. Atenção à dispersão do sinal

O spillover de um sinal brilhante alarga o canal vizinho após a compensação. Coloque um marcador fraco onde poucos marcadores brilhantes transbordam e utilize a matriz de dispersão do spillover do instrumento, quando existir.

## 4. Planeie os controlos

- **Controlos de compensação**: um controlo de marcação única por fluorocromo.
- **Controlos FMO** (fluorescence minus one): todas as marcações menos uma, para posicionar o limite desse marcador.
- **Controlos de isotipo**: de utilidade limitada; os controlos FMO são normalmente melhores.
- **Controlos biológicos**: amostras não estimuladas, positivos e negativos conhecidos.

## 5. Titule cada anticorpo

Teste uma série de diluições e escolha a concentração com a melhor separação entre células positivas e negativas (o índice de marcação mais alto), e não a de sinal mais alto.`,
    },
    instrumentQc: {
      title: "CQ e calibração do instrumento",
      summary: "O CQ diário com esferas de calibração garante um desempenho consistente do instrumento ao longo do tempo.",
      body: `## Passos do CQ diário

1. **Esferas de calibração**: passe as esferas do fabricante para verificar se a sensibilidade e a resolução de cada detetor estão dentro dos limites.
2. **Alinhamento e atraso dos lasers**: os coeficientes de variação (CV) das esferas mostram se os lasers estão alinhados; um CV a subir sugere desalinhamento.
3. **Fluídica**: verifique se o fluxo é estável — sem bolhas, entupimentos ou variações de pressão. Procure uma taxa de eventos constante e um gráfico de Time plano.
4. **Acompanhamento da sensibilidade**: registe todos os dias as intensidades medianas das esferas e as voltagens dos detetores, para que os desvios apareçam num gráfico.

## Padronizar entre dias

Utilize todos os dias as mesmas intensidades-alvo para as esferas, mantenha fixas as voltagens de um estudo e passe uma amostra de referência nos estudos longos.

## Quando se preocupar

- CVs das esferas claramente acima dos valores habituais.
- Medianas das esferas que se afastam mais de cerca de 10% dos alvos.
- Taxas de eventos instáveis ou um gráfico de Time com falhas e picos.
- Uma alteração súbita após uma intervenção técnica, a substituição de um laser ou filtros novos.

Quando o CQ falha, corrija o instrumento antes de adquirir amostras: os dados adquiridos num instrumento com desvio não podem ser totalmente corrigidos depois.`,
    },
    mfiInterpretation: {
      title: "MFI: intensidade de fluorescência média vs mediana",
      summary: "A MFI quantifica o nível de expressão. A mediana é preferível à média porque é robusta a valores atípicos.",
      body: `## Média, mediana e média geométrica

- **Média**: a média aritmética. Alguns eventos muito brilhantes puxam-na para cima.
- **Mediana**: o valor central. Robusta a valores atípicos e a distribuições assimétricas.
- **Média geométrica**: a média dos logaritmos; era usada para aproximar a mediana de dados log-normais, mas não está definida para valores nulos ou negativos, que os dados compensados contêm.

## Qual utilizar

A **mediana** é a escolha habitual para a fluorescência: descreve a célula típica e não é perturbada por valores negativos nem atípicos.

## O que a MFI indica

A MFI mede **quanto** de um marcador as células têm, e não quantas células o têm. Duas amostras podem ter a mesma percentagem de células positivas com níveis de expressão muito diferentes.

## Cuidados

- A MFI depende do instrumento, das voltagens e do fluorocromo: compare apenas dentro de uma mesma experiência ou utilize esferas de calibração.
- Indique sempre que população e que estatística está a comunicar.
- Compare a MFI de uma população com gate, e não do ficheiro inteiro.

## Índice de marcação

O índice de marcação (staining index) mede até que ponto uma marcação separa as células positivas das negativas: (mediana das positivas − mediana das negativas) a dividir pelo dobro do desvio-padrão das negativas.`,
    },
    percentPositive: {
      title: "Percentagem de positivas e definição do gate",
      summary: "A percentagem de eventos dentro de um gate depende muito de onde é colocado o limite do gate.",
      body: `## Porque é que o limite é importante

Em populações bem separadas, deslocar um pouco o gate altera pouco. Num contínuo de expressão fraca, deslocar o limite pode multiplicar a percentagem várias vezes.

## Definir os limites com controlos

- **Controlos FMO**: a amostra marcada com todos os marcadores menos um mostra onde terminam as células negativas para esse marcador no painel completo, incluindo a dispersão vinda dos outros fluorocromos. É o melhor guia para marcadores fracos.
- **Controlos de isotipo**: estimam a ligação inespecífica, mas diferem do anticorpo real em muitos aspetos; utilize-os com cuidado.
- **Controlos biológicos**: células não estimuladas versus estimuladas, ou populações sabidamente positivas e negativas na mesma amostra.

## Erros comuns

- Definir o gate num controlo não marcado, o que ignora a dispersão do painel completo.
- Deslocar os gates de amostra para amostra a olho.
- Comunicar percentagens do ficheiro inteiro em vez da população-mãe.
- Poucos eventos: abaixo de cerca de 100 eventos num gate, a percentagem é muito incerta.

## Comunicação dos resultados

Comunique a percentagem juntamente com a população-mãe ("45% das células T CD3+"), o número de eventos e a forma como o limite foi definido.`,
    },
  },
};
