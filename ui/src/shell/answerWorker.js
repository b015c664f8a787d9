// The page's worker that keeps one large answer (keptAnswer.js); the page
// bridge starts it and is the only code that talks to it.
import { keptAnswerWorker } from './keptAnswer'

const onMessage = keptAnswerWorker(message => self.postMessage(message))
self.onmessage = event => onMessage(event.data)
