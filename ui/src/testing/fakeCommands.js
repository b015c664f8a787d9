// The program as component tests fake it: a mocked `invoke` answering from a
// table by command name. An answer is a value, a function of the arguments,
// or an Error whose message the call rejects with (as the bridge does).
export function answerFrom(invoke, answers) {
  invoke.mockImplementation(async (name, args) => {
    const answer = answers[name]
    if (answer instanceof Error) throw answer.message
    return typeof answer === 'function' ? answer(args) : answer
  })
}

// The arguments of each call of one command, in order.
export const callsOf = (invoke, name) => invoke.mock.calls.filter(([n]) => n === name).map(([, args]) => args)
